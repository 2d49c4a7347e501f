#pragma once
// Draws one ink stroke (the pen) or one chunk of one (the highlighter) as a signed-distance
// field: a quad over its box, each pixel measuring its distance to the segments of its grid
// cell. The shaders and the pipeline are compiled once per plugin (SdfResources) and shared
// by every renderer; a renderer holds its uniform, its segment and grid storage (buffers
// that only grow, or data textures rebuilt on each upload) and its bind group.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pen_element/sdf_grid.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_pen_element::sdf_renderer {

using sdf_grid::HighlighterSegment;
using sdf_grid::PenSegment;
using sdf_grid::StrokeInfoUniform;

// The pen blends straight alpha and never touches the stencil; the highlighter blends
// premultiplied and writes its stroke's reference where the stencil does not hold it yet, so
// that a stroke covers a pixel once however often it crosses it.
enum class Kind : std::uint8_t { Pen, Highlighter };

struct SdfResources {
  Kind kind = Kind::Pen;
  bool data_textures = false;
  varkel_gpu::BindGroupLayout layout;
  varkel_gpu::RenderPipeline pipeline;
  varkel_gpu::Buffer compat_vertices;
  // Highlighter: sets the stencil to 0 over the whole target, colour untouched.
  varkel_gpu::RenderPipeline stencil_clear;

  // None when the GPU refuses a shader or pipeline (logged).
  [[nodiscard]] static std::shared_ptr<const SdfResources> create(const varkel_renderer::gpu::GpuContext& context,
                                                                  const varkel_gpu::BindGroupLayout& camera_layout,
                                                                  Kind kind);
};

// What a pass holds bound already, so that renderers drawn one after another set only their
// own group. A draw of anything else in the pass in between resets it.
struct PassBinding {
  const SdfResources* resources = nullptr;
  WGPUBindGroup camera = nullptr;
};

template <class Segment>
class SdfRenderer {
 public:
  SdfRenderer(const varkel_renderer::gpu::GpuContext& context, std::shared_ptr<const SdfResources> resources);

  // Replaces the segments and the uniform (its grid fields are computed on upload).
  void set(std::vector<Segment> segments, const StrokeInfoUniform& info);
  [[nodiscard]] const std::vector<Segment>& segments() const { return segments_; }
  [[nodiscard]] const StrokeInfoUniform& info() const { return info_; }
  // Builds the grid and writes everything when set since the last upload. A box that is not
  // finite uploads nothing and draws nothing (logged once per renderer).
  void upload(const varkel_renderer::gpu::GpuContext& context);
  // Whether it drew: not without segments or a bind group.
  bool draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, std::uint32_t stencil_reference,
            PassBinding& bound) const;

 private:
  struct Storage {
    varkel_gpu::Buffer buffer;
    std::size_t capacity = 0;  // entries
  };
  void upload_storage(const varkel_renderer::gpu::GpuContext& context, const sdf_grid::SpatialGrid& grid);
  void upload_textures(const varkel_renderer::gpu::GpuContext& context, const sdf_grid::SpatialGrid& grid);

  std::shared_ptr<const SdfResources> resources_;
  std::vector<Segment> segments_;
  StrokeInfoUniform info_;
  bool dirty_ = false;
  bool drawable_ = false;
  bool logged_ = false;
  varkel_gpu::Buffer uniform_;
  Storage segment_buffer_, offset_buffer_, index_buffer_;
  varkel_renderer::data_texture::DataTexture segment_tex_, offset_tex_, index_tex_;
  varkel_gpu::BindGroup bind_group_;
};

using PenSdfRenderer = SdfRenderer<PenSegment>;
using HighlighterSdfRenderer = SdfRenderer<HighlighterSegment>;

// A camera bind group layout with the camera at binding 0 for both stages.
[[nodiscard]] varkel_gpu::BindGroupLayout camera_layout(const varkel_renderer::gpu::GpuContext& context,
                                                        std::string_view label);

}  // namespace varkel_plugin_pen_element::sdf_renderer
