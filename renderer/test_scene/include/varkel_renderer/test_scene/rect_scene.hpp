#pragma once
// A board-like pipeline for GPU tests and benchmarks: world rectangles drawn as instances
// through the shared camera uniform at group 0, binding 0, into a texture frame's target
// (RGBA8 sRGB) with its Depth24PlusStencil8 attachment.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include <varkel_renderer/backend.hpp>
#include <varkel_gpu/gpu.hpp>

namespace varkel_renderer::test_scene {

struct RectInstance {
  std::array<float, 4> rect;    // world min x, min y, max x, max y
  std::array<float, 4> colour;  // linear RGBA
};

class RectScene {
 public:
  [[nodiscard]] static std::expected<RectScene, varkel_gpu::GpuError> create(
      varkel_gpu::Gpu& gpu, const varkel_gpu::BindGroupLayout& camera_layout);

  void set_rects(std::span<const RectInstance> rects);

  // One pass that loads and stores the frame's target and depth, and draws every rectangle
  // with the camera bind group.
  void draw(backend::TextureFrame& frame, const varkel_gpu::BindGroup& camera) const;

 private:
  explicit RectScene(varkel_gpu::Gpu& gpu) : gpu_(&gpu) {}

  varkel_gpu::Gpu* gpu_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::Buffer instances_;
  std::uint64_t capacity_ = 0;  // bytes
  std::uint32_t count_ = 0;
};

}  // namespace varkel_renderer::test_scene
