/*
 * Compiles the pipelines that draw ink as signed-distance quads, and keeps a renderer's segments
 * and grid on the GPU. SdfResources::create comes first, and its result is shared by renderers
 * that each go through set, upload and draw. set changes only CPU data; upload builds the grid,
 * fills storage buffers or data textures and makes the bind group; draw does nothing until an
 * upload has ended with one. Kind selects the labels, fragment shader, blending, stencil use and
 * buffer growth, while the back end decides between buffers and textures.
 */
#include <varkel_plugin_pen_element/sdf_renderer.hpp>

#include <array>
#include <string>

#include <varkel_base/log.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "sdf_shader.wgsl.hpp"

namespace varkel_plugin_pen_element::sdf_renderer {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace data_texture = varkel_renderer::data_texture;
namespace pipeline = varkel_renderer::pipeline;
using varkel_renderer::gpu::GpuContext;

// CopyDst is what lets wgpuQueueWriteBuffer fill these buffers.
constexpr WGPUBufferUsage kStorageUsage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst;

auto log() { return varkel_base::log::logger("varkel_plugin_pen_element::sdf_renderer"); }

// The two label sets below are initialised by position, so a new field needs its string at the
// same place in both.
struct Labels {
  const char* vertex_shader;
  const char* fragment_shader;
  const char* pipeline;
  const char* layout;
  const char* compat;
  const char* uniform;
  const char* segments;
  const char* offsets;
  const char* indices;
  const char* segments_tex;
  const char* offsets_tex;
  const char* indices_tex;
  const char* bind_group;
};

constexpr Labels kPenLabels{"pen-sdf-vertex-shader", "pen-sdf-fragment-shader", "pen-sdf-pipeline",
                            "pen-sdf-bind-group-layout", "pen-sdf-webgl2-compat-vertex-buffer",
                            "pen-sdf-stroke-info-buffer", "pen-sdf-segments-buffer", "pen-sdf-cell-offsets-buffer",
                            "pen-sdf-cell-segments-buffer", "pen-sdf-segments-tex", "pen-sdf-cell-offsets-tex",
                            "pen-sdf-cell-segments-tex", "pen-sdf-bind-group"};
constexpr Labels kHighlighterLabels{
    "highlighter-sdf-vertex-shader", "highlighter-sdf-fragment-shader", "highlighter-sdf-pipeline",
    "highlighter-sdf-bind-group-layout", "highlighter-sdf-webgl2-compat-vertex-buffer",
    "highlighter-stroke-info-buffer", "highlighter-segments-buffer", "highlighter-cell-offsets-buffer",
    "highlighter-cell-segments-buffer", "highlighter-segments-tex", "highlighter-cell-offsets-tex",
    "highlighter-cell-segments-tex", "highlighter-sdf-bind-group"};

const Labels& labels(Kind kind) { return kind == Kind::Pen ? kPenLabels : kHighlighterLabels; }

// Anything that is not PenSegment counts as a highlighter segment, so a third segment type would
// need its own case here.
template <class Segment>
constexpr Kind kind_of() {
  return std::is_same_v<Segment, PenSegment> ? Kind::Pen : Kind::Highlighter;
}

// Layout entry for a table that the fragment stage alone reads. data_textures must be the value
// given to fragment_source, or the layout and the shader's declarations disagree and the pipeline
// is refused.
WGPUBindGroupLayoutEntry table_entry(std::uint32_t binding, bool data_textures, WGPUTextureSampleType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Fragment;
  if (data_textures) {
    entry.texture = {nullptr, type, WGPUTextureViewDimension_2D, 0};
  } else {
    entry.buffer = {nullptr, WGPUBufferBindingType_ReadOnlyStorage, 0, 0};
  }
  return entry;
}

// The offset stays zero, so a binding starts at the front of its buffer.
WGPUBindGroupEntry buffer_entry(std::uint32_t binding, const varkel_gpu::Buffer& buffer, std::uint64_t size) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.buffer = buffer.get();
  entry.size = size;
  return entry;
}

WGPUBindGroupEntry view_entry(std::uint32_t binding, const data_texture::DataTexture& texture) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.textureView = texture.view.get();
  return entry;
}

std::string fragment_source(Kind kind, bool data_textures) {
  return std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kStrokeInfo +
         (data_textures ? wgsl::kTextureBindings : wgsl::kStorageBindings) + wgsl::kCell +
         (kind == Kind::Pen ? wgsl::kPenFragment : wgsl::kHighlighterFragment);
}

// A view, not a copy: the vector must stay alive and unchanged while the span is in use.
template <class T>
std::span<const std::byte> bytes(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

}  // namespace

varkel_gpu::BindGroupLayout camera_layout(const GpuContext& context, std::string_view label) {
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  return gpu_objects::create_bind_group_layout(context.device, label, {&entry, 1});
}

std::shared_ptr<const SdfResources> SdfResources::create(const GpuContext& context,
                                                         const varkel_gpu::BindGroupLayout& camera_layout, Kind kind) {
  const Labels& l = labels(kind);
  auto made = std::make_shared<SdfResources>();
  made->kind = kind;
  // WebGL2 has no storage buffers, so the tables are read from textures there.
  made->data_textures = context.backend == varkel_renderer::gpu::Backend::WebGL2;
  const bool textures = made->data_textures;
  // Binding 0 is the stroke's uniform, 1 the segments, 2 the cell offsets and 3 the cell segment
  // indices. upload_storage and upload_textures fill the same numbers, so a change here has to be
  // made in both. The segments are 32-bit floats, which cannot be filtered by default, hence the
  // unfilterable sample type.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      table_entry(1, textures, WGPUTextureSampleType_UnfilterableFloat),
      table_entry(2, textures, WGPUTextureSampleType_Uint),
      table_entry(3, textures, WGPUTextureSampleType_Uint),
  };
  made->layout = gpu_objects::create_bind_group_layout(context.device, l.layout, entries);
  const std::string vertex_source =
      std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kStrokeInfo + wgsl::kVertex;
  auto vertex = varkel_gpu::create_shader_module(*context.gpu, l.vertex_shader, vertex_source);
  auto fragment = varkel_gpu::create_shader_module(*context.gpu, l.fragment_shader, fragment_source(kind, textures));
  if (!vertex || !fragment) {
    log()->error("{}: {}", l.pipeline, varkel_gpu::to_string(!vertex ? vertex.error() : fragment.error()));
    return nullptr;
  }
  // The position in this array is the group number: the camera is group 0 and the stroke's data
  // group 1, as draw sets them.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), made->layout.get()};
  const WGPUVertexAttribute compat{nullptr, WGPUVertexFormat_Float32, 0, 0};
  // One float per vertex, 4 bytes apart; with six vertices that is the 24 bytes draw binds.
  const WGPUVertexBufferLayout buffers[] = {{nullptr, WGPUVertexStepMode_Vertex, 4, 1, &compat}};
  pipeline::DepthStencil depth_stencil;
  if (kind == Kind::Pen) {
    // With both masks zero the pen neither depends on the stencil nor changes it, even in a pass
    // where highlighter strokes use it.
    depth_stencil.stencil.read_mask = 0;
    depth_stencil.stencil.write_mask = 0;
  } else {
    // With reference 3 over a stencil of 0, the first fragment at a pixel passes and stores 3; the
    // next one of the same stroke finds 3 and is dropped, so the overlap does not darken. A stroke
    // with reference 4 passes there again. Reference 0 would draw nothing over a cleared stencil.
    depth_stencil.stencil.compare = WGPUCompareFunction_NotEqual;
    depth_stencil.stencil.pass = WGPUStencilOperation_Replace;
  }
  auto sdf = pipeline::create_pipeline(context, {.label = l.pipeline,
                                                 .shader = &*vertex,
                                                 .fragment_shader = &*fragment,
                                                 .bind_group_layouts = layouts,
                                                 .vertex_buffers = buffers,
                                                 .blend = kind == Kind::Pen ? pipeline::Blend::StraightAlpha
                                                                            : pipeline::Blend::Premultiplied,
                                                 .depth_stencil = depth_stencil,
                                                 .sample_count = context.sample_count});
  if (!sdf) {
    log()->error("{}: {}", l.pipeline, varkel_gpu::to_string(sdf.error()));
    return nullptr;
  }
  made->pipeline = std::move(*sdf);
  // Six zeros, one per vertex of the quad. The pipeline declares a vertex buffer, so one has to be
  // bound even though it carries no positions.
  const std::array<float, 6> zeros{};
  made->compat_vertices = gpu_objects::create_buffer_init(context.device, context.queue, l.compat,
                                                          WGPUBufferUsage_Vertex, std::as_bytes(std::span(zeros)));
  if (kind == Kind::Highlighter) {
    auto clear_shader = varkel_gpu::create_shader_module(*context.gpu, "highlighter-stencil-clear-shader", wgsl::kStencilClear);
    if (!clear_shader) return nullptr;
    pipeline::DepthStencil zero;
    // Replace stores the pass's current stencil reference, so this clears to 0 only while the
    // reference is 0. That is its value at the start of a pass, but a highlighter draw changes it.
    zero.stencil.pass = WGPUStencilOperation_Replace;
    auto clear = pipeline::create_pipeline(context, {.label = "highlighter-stencil-clear-pipeline",
                                                     .shader = &*clear_shader,
                                                     .blend = pipeline::Blend::None,
                                                     .write_mask = WGPUColorWriteMask(0),
                                                     .depth_stencil = zero,
                                                     .sample_count = context.sample_count});
    if (!clear) {
      log()->error("highlighter-stencil-clear-pipeline: {}", varkel_gpu::to_string(clear.error()));
      return nullptr;
    }
    made->stencil_clear = std::move(*clear);
  }
  return made;
}

template <class Segment>
SdfRenderer<Segment>::SdfRenderer(const GpuContext& context, std::shared_ptr<const SdfResources> resources)
    : resources_(std::move(resources)) {
  // These values hold until the first set, which replaces the whole uniform.
  if (kind_of<Segment>() == Kind::Highlighter) {
    info_.color = {1.0f, 1.0f, 0.0f, 0.4f};
    info_.thickness = 20.0f;
  }
  // Made once at a fixed size and not replaced afterwards, so a bind group that refers to it stays
  // valid from one upload to the next.
  uniform_ = gpu_objects::create_buffer(context.device, labels(kind_of<Segment>()).uniform,
                                        WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, sizeof(StrokeInfoUniform));
}

template <class Segment>
void SdfRenderer<Segment>::set(std::vector<Segment> segments, const StrokeInfoUniform& info) {
  // Nothing reaches the GPU here; several calls before an upload cost one upload, with the last
  // values. An empty list is allowed and makes the next upload hide the stroke.
  segments_ = std::move(segments);
  info_ = info;
  dirty_ = true;
}

template <class Segment>
void SdfRenderer<Segment>::upload(const GpuContext& context) {
  if (!dirty_ || !resources_) return;
  // Cleared before the work is tried, so a stroke that fails is not tried again each frame but
  // waits for the next set.
  dirty_ = false;
  // Every early return below must leave the previous stroke hidden, so the flag drops first and is
  // raised again only at the end.
  drawable_ = false;
  if (segments_.empty()) return;
  auto grid = sdf_grid::build(std::span<const Segment>(segments_), info_);
  if (!grid) {
    if (!logged_) log()->warn("an ink stroke is not drawn: {}", sdf_grid::to_string(grid.error()));
    logged_ = true;
    return;
  }
  // The grid's fields must be in info_ before it is written, or the shader would look up cells
  // with the layout of an earlier grid.
  sdf_grid::set_grid_fields(info_, *grid);
  wgpuQueueWriteBuffer(context.queue.get(), uniform_.get(), 0, &info_, sizeof info_);
  if (resources_->data_textures) {
    upload_textures(context, *grid);
  } else {
    upload_storage(context, *grid);
  }
  // upload_textures reports failure by leaving the bind group empty, and this is where that is
  // noticed.
  drawable_ = static_cast<bool>(bind_group_);
}

template <class Segment>
void SdfRenderer<Segment>::upload_storage(const GpuContext& context, const sdf_grid::SpatialGrid& grid) {
  const Labels& l = labels(kind_of<Segment>());
  // Replaces a buffer when the capacity rule asks for more room. The old contents need no copy
  // because each upload writes all three tables from the start. The bind group still points at the
  // old buffer, so it is dropped along with it.
  const auto grow = [&](Storage& storage, const char* label, std::size_t needed, std::size_t entry) {
    const std::size_t capacity = kind_of<Segment>() == Kind::Pen ? sdf_grid::pen_capacity(storage.capacity, needed)
                                                                  : sdf_grid::highlighter_capacity(storage.capacity, needed);
    // Checking the buffer too covers the first use, when there is nothing to keep whatever the
    // capacity says.
    if (capacity == storage.capacity && storage.buffer) return;
    storage.capacity = capacity;
    storage.buffer = gpu_objects::create_buffer(context.device, label, kStorageUsage, capacity * entry);
    bind_group_ = {};
  };
  grow(segment_buffer_, l.segments, segments_.size(), sizeof(Segment));
  grow(offset_buffer_, l.offsets, grid.cell_offsets.size(), 4);
  grow(index_buffer_, l.indices, grid.cell_segments.size(), 4);
  // Writes just the part in use; entries after it keep what an earlier, longer stroke left there.
  const auto write = [&](const Storage& storage, std::span<const std::byte> data) {
    wgpuQueueWriteBuffer(context.queue.get(), storage.buffer.get(), 0, data.data(), data.size());
  };
  write(segment_buffer_, bytes(segments_));
  write(offset_buffer_, bytes(grid.cell_offsets));
  write(index_buffer_, bytes(grid.cell_segments));
  // The highlighter binds anew on every upload; the pen only when a buffer was replaced.
  if (bind_group_ && kind_of<Segment>() == Kind::Pen) return;
  // The tables are bound at full capacity, not at the length in use. That is why the pen can keep
  // its bind group when a stroke grows from 100 to 120 segments inside the same buffer.
  const WGPUBindGroupEntry entries[] = {
      buffer_entry(0, uniform_, sizeof(StrokeInfoUniform)),
      buffer_entry(1, segment_buffer_.buffer, segment_buffer_.capacity * sizeof(Segment)),
      buffer_entry(2, offset_buffer_.buffer, offset_buffer_.capacity * 4),
      buffer_entry(3, index_buffer_.buffer, index_buffer_.capacity * 4),
  };
  bind_group_ = gpu_objects::create_bind_group(context.device, l.bind_group, resources_->layout, entries);
}

template <class Segment>
void SdfRenderer<Segment>::upload_textures(const GpuContext& context, const sdf_grid::SpatialGrid& grid) {
  const Labels& l = labels(kind_of<Segment>());
  // Dropped before packing, so that a failure leaves no bind group and upload marks the stroke as
  // not drawable.
  bind_group_ = {};
  auto segments = data_texture::pack<Segment>(context.device, context.queue, l.segments_tex,
                                              std::span<const Segment>(segments_), WGPUTextureFormat_RGBA32Float);
  auto offsets = data_texture::pack_u32(context.device, context.queue, l.offsets_tex, grid.cell_offsets);
  auto indices = data_texture::pack_u32(context.device, context.queue, l.indices_tex, grid.cell_segments);
  // All three textures must exist before any is stored, so segments and grid from different
  // uploads are not mixed.
  if (!segments || !offsets || !indices) {
    log()->error("ink stroke tables: {}",
                 varkel_gpu::to_string(!segments ? segments.error() : !offsets ? offsets.error() : indices.error()));
    return;
  }
  segment_tex_ = std::move(*segments);
  offset_tex_ = std::move(*offsets);
  index_tex_ = std::move(*indices);
  const WGPUBindGroupEntry entries[] = {buffer_entry(0, uniform_, sizeof(StrokeInfoUniform)), view_entry(1, segment_tex_),
                                        view_entry(2, offset_tex_), view_entry(3, index_tex_)};
  bind_group_ = gpu_objects::create_bind_group(context.device, l.bind_group, resources_->layout, entries);
}

template <class Segment>
bool SdfRenderer<Segment>::draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                std::uint32_t stencil_reference, PassBinding& bound) const {
  // A false return means nothing was recorded in the pass and bound is unchanged.
  if (!drawable_ || segments_.empty() || !bind_group_ || !camera || !resources_) return false;
  // Ten strokes drawn in a row with the same resources and camera set the pipeline, camera and
  // vertex buffer once and group 1 ten times. The test compares handles held in bound, so a caller
  // that draws something else in between must reset it.
  if (bound.resources != resources_.get() || bound.camera != camera.get()) {
    wgpuRenderPassEncoderSetPipeline(pass, resources_->pipeline.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, resources_->compat_vertices.get(), 0, 24);
    bound = {resources_.get(), camera.get()};
  }
  wgpuRenderPassEncoderSetBindGroup(pass, 1, bind_group_.get(), 0, nullptr);
  // The pen's masks ignore the reference, so only the highlighter sets it. The value stays in the
  // pass after this draw.
  if (resources_->kind == Kind::Highlighter) wgpuRenderPassEncoderSetStencilReference(pass, stencil_reference);
  // Six vertices make the quad's two triangles. The bound buffer is all zeros, so the vertex
  // shader has to tell the corners apart by vertex index.
  wgpuRenderPassEncoderDraw(pass, 6, 1, 0, 0);
  return true;
}

// The member bodies live in this source file, so other sources can link against these two
// instantiations and no others.
template class SdfRenderer<PenSegment>;
template class SdfRenderer<HighlighterSegment>;

}  // namespace varkel_plugin_pen_element::sdf_renderer
