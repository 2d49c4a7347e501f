#pragma once
// A board-like pipeline for GPU tests and benchmarks: world rectangles drawn as instances
// through the shared camera uniform at group 0, binding 0, into a texture frame's target
// with its Depth24PlusStencil8 attachment. Edges are anti-aliased by the pixel area they
// cover, and colours blend as premultiplied alpha, as board shapes do.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <varkel_gpu/buffer.hpp>
#include <varkel_renderer/backend.hpp>

namespace varkel_renderer::test_scene {

struct RectInstance {
  std::array<float, 4> rect;    // world min x, min y, max x, max y
  std::array<float, 4> colour;  // linear RGB, straight alpha
};

// The benchmarks' board: a 100 x 100 grid of 10 x 5 rectangles filling a 1280 x 720 view
// centred on the origin, coloured by column and row.
[[nodiscard]] std::vector<RectInstance> board_grid();

class RectScene {
 public:
  [[nodiscard]] static std::expected<RectScene, varkel_gpu::GpuError> create(
      const gpu::GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout);

  [[nodiscard]] std::expected<void, varkel_gpu::GpuError> set_rects(std::span<const RectInstance> rects);

  // One pass that loads and stores the frame's target and depth, and draws every rectangle
  // with the camera bind group.
  void draw(backend::TextureFrame& frame, const varkel_gpu::BindGroup& camera) const;

 private:
  RectScene(const gpu::GpuContext& context, varkel_gpu::RenderPipeline pipeline)
      : gpu_(context.gpu), pipeline_(std::move(pipeline)) {}

  std::shared_ptr<const varkel_gpu::Gpu> gpu_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::GrowableBuffer instances_{"test_rect_instances", WGPUBufferUsage_Vertex,
                                        sizeof(RectInstance), 64};
  std::uint32_t count_ = 0;
};

}  // namespace varkel_renderer::test_scene
