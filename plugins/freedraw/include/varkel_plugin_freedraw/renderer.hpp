#pragma once
// Draws freehand outlines filled by the non-zero rule with soft edges: per run of strokes
// (fill_buffers) the stencil is cleared under the run's quads, every outline's fan adds its
// winding, each quad is coloured where the stencil is set (and clears it), and the ribbons
// fade the edges. The queued outlines share six buffers, built again only when the queue or
// the ribbon's width changed.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_freedraw/fill_buffers.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_freedraw::renderer {

using fill_buffers::FreedrawColor;
using fill_buffers::Vec2;

// The starting ribbon half-width in world units.
inline constexpr float kInitialHalfWidth = 1.5f;

class FreedrawRenderer {
 public:
  // The shader and the four pipelines for the target, with the camera layout at group 0;
  // none when the GPU refuses them.
  [[nodiscard]] static std::optional<FreedrawRenderer> create(const varkel_renderer::gpu::GpuContext& context,
                                                              const varkel_gpu::BindGroupLayout& camera_layout);

  // An outline of two points or fewer is dropped.
  void add_stroke_from_outline(std::vector<Vec2> outline, FreedrawColor color);
  void clear();
  [[nodiscard]] std::size_t queued() const { return strokes_.size(); }
  [[nodiscard]] float half_width() const { return half_width_; }
  // Marks the renderer dirty when the width moves by more than 0.001.
  void set_half_width(float w);
  [[nodiscard]] bool dirty() const { return dirty_; }
  // Builds and uploads the lists when dirty; a queue emptied keeps the old buffers and draws
  // nothing.
  void sync(const varkel_renderer::gpu::GpuContext& context);
  // The runs; 4 draw calls each.
  void render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, std::uint32_t& draw_calls) const;
  [[nodiscard]] std::span<const fill_buffers::DrawRun> runs() const { return runs_; }
  // Buffers built since creation: a still queue builds none.
  [[nodiscard]] std::uint32_t uploads() const { return uploads_; }

 private:
  struct Pipelines {
    varkel_gpu::RenderPipeline clear, stencil, color, aa;
  };
  struct Uploaded {
    varkel_gpu::Buffer buffer;
    std::uint64_t size = 0;
  };
  explicit FreedrawRenderer(Pipelines pipelines) : pipelines_(std::move(pipelines)) {}

  Pipelines pipelines_;
  std::vector<fill_buffers::StrokeData> strokes_;
  float half_width_ = kInitialHalfWidth;
  bool dirty_ = false;
  Uploaded stencil_vertices_, stencil_indices_, cover_vertices_, cover_indices_, ribbon_vertices_, ribbon_indices_;
  std::vector<fill_buffers::DrawRun> runs_;
  std::uint32_t uploads_ = 0;
};

}  // namespace varkel_plugin_freedraw::renderer
