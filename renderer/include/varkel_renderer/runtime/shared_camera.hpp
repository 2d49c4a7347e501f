#pragma once
// One camera uniform buffer and bind group that every plugin reading the shared camera
// binds at group 0, written only when the camera changes.
#include <cstdint>

#include <varkel_renderer/camera.hpp>
#include <varkel_gpu/gpu.hpp>

namespace varkel_renderer::runtime {

struct SharedCameraResources {
  varkel_gpu::Buffer buffer;            // "shared_camera_buffer", 160 bytes
  varkel_gpu::BindGroupLayout layout;   // "shared_camera_bind_group_layout"
  varkel_gpu::BindGroup bind_group;     // "shared_camera_bind_group"
  std::uint64_t last_hash = 0;          // of the camera last written; 0 before the first

  // The buffer starts out holding the uniform of the default 800 x 600 camera.
  [[nodiscard]] static SharedCameraResources create(const varkel_gpu::Device& device,
                                                    const varkel_gpu::Queue& queue);

  // Writes the camera's uniform when its hash differs from the last one written.
  void update(const varkel_gpu::Queue& queue, const camera::Camera& camera);
};

// SipHash-1-3 under two zero keys of the five fields' bit patterns, as 32-bit
// little-endian words in field order.
[[nodiscard]] std::uint64_t camera_hash(const camera::Camera& camera);

}  // namespace varkel_renderer::runtime
