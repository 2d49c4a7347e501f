#pragma once
// What draws baked compositions: one instanced quad per element, whose fragments evaluate the
// frame's paths under them (fills by winding number, strokes by distance, one pixel of
// anti-aliasing at any zoom, track mattes). Made once per GPU context, on either back end.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_animation/renderer_sdf/upload.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/instanced_quads.hpp>

namespace varkel_plugin_animation::renderer_sdf {

// 32 bytes: one drawn element, in the instance vertex buffer.
struct SdfAnimationInstance {
  std::array<float, 2> offset{};  // world position of the top-left corner before rotation
  std::array<float, 2> size{};    // world width and height
  std::uint32_t frame_index = 0;  // baked frame, 0-based
  float rotation = 0.0f;          // radians, about the quad's centre
  std::array<std::uint32_t, 2> padding{};
  friend bool operator==(const SdfAnimationInstance&, const SdfAnimationInstance&) = default;
};
static_assert(sizeof(SdfAnimationInstance) == 32);

inline constexpr std::uint32_t kInitialInstanceCapacity = 64;

// The fragment shader of a back end: the template's marker lines replaced by its bindings.
[[nodiscard]] std::string fragment_shader_text(bool data_textures);

// The camera bound at group 0 when the host shares none: the default 800 × 600 view, never
// updated.
struct CameraFallback {
  varkel_gpu::BindGroupLayout layout;
  varkel_gpu::Buffer buffer;
  varkel_gpu::BindGroup bind_group;
};

[[nodiscard]] CameraFallback create_camera_fallback(const varkel_renderer::gpu::GpuContext& context);

class SdfPipeline {
 public:
  [[nodiscard]] static std::expected<SdfPipeline, varkel_gpu::GpuError> create(
      const varkel_renderer::gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  // Group 1 of a composition on this pipeline's layout.
  void bind_composition(const varkel_renderer::gpu::GpuContext& context, SdfCompositionGpu& composition) const;

  // Writes the instances at offset 0, growing the buffer to max(64, 2n) when they do not fit.
  void upload_instances(const varkel_renderer::gpu::GpuContext& context,
                        std::span<const SdfAnimationInstance> instances);
  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
  [[nodiscard]] std::uint32_t uploaded() const { return uploaded_; }
  [[nodiscard]] bool data_textures() const { return data_textures_; }

  // Instances first … first + count − 1 of the uploaded list, showing the composition.
  void draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const SdfCompositionGpu& composition,
            std::uint32_t first, std::uint32_t count) const;

 private:
  // Its tables' layout is the compositions' group.
  varkel_renderer::instanced_quads::InstancedQuads quads_;
  varkel_gpu::Buffer compat_;
  varkel_gpu::Buffer instances_;
  std::uint32_t capacity_ = kInitialInstanceCapacity;
  std::uint32_t uploaded_ = 0;
  bool data_textures_ = false;
};

}  // namespace varkel_plugin_animation::renderer_sdf
