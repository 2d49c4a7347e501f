/*
 * Draws vector icons as instanced quads whose fragment shader looks up curves, paths, glyphs, grid
 * cells and gradients in tables on the GPU. StrokeRenderer::create() makes what the atlases share,
 * build_atlas() uploads one atlas, ensure_glyphs_built() refreshes its glyph and grid tables, and
 * draw() or draw_single() records the quads into a pass. The tables are textures on WebGL2 and
 * storage buffers elsewhere; that one choice has to agree in the layout, the shader text and the
 * uploads. Each atlas keeps its own tables, bind group and instance buffer, with a cursor that
 * moves on as draws are appended.
 */
#include <varkel_plugin_svg/renderers/stroke.hpp>

#include <string>

#include <varkel_base/log.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "stroke_shader.wgsl.hpp"

namespace varkel_plugin_svg::renderers::stroke {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace data_texture = varkel_renderer::data_texture;
namespace pipeline = varkel_renderer::pipeline;
using varkel_renderer::gpu::GpuContext;

constexpr std::uint64_t kInstanceStride = sizeof(StrokeIconInstance);
// CopyDst is needed because draw() fills the buffer through queue writes.
constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
// Two triangles over the unit square, as x, y pairs: 12 floats make the 6 vertices of each draw
// call, 8 bytes apart.
constexpr std::array<float, 12> kQuad{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};

// Both kinds of table share the binding numbers, so only the resource type changes with the
// backend. The sample type counts for textures alone.
WGPUBindGroupLayoutEntry table_entry(std::uint32_t binding, bool data_textures, WGPUTextureSampleType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Fragment;
  if (data_textures) {
    entry.texture = {nullptr, type, WGPUTextureViewDimension_2D, 0};
  } else {
    // A minimum binding size of 0 sets no lower bound in the layout, since table lengths differ
    // from atlas to atlas.
    entry.buffer = {nullptr, WGPUBufferBindingType_ReadOnlyStorage, 0, 0};
  }
  return entry;
}

// Asks for storage usage without CopyDst: a changed table gets a new buffer instead of being
// rewritten, and so needs a new bind group too.
template <class T>
varkel_gpu::Buffer storage_buffer(const GpuContext& context, std::string_view label, std::span<const T> records) {
  return gpu_objects::create_buffer_init(context.device, context.queue, label, WGPUBufferUsage_Storage,
                                         std::as_bytes(records));
}

// The offset stays 0, and the size is in bytes, not records.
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

void log_upload_failure(const varkel_gpu::GpuError& error) {
  varkel_base::log::logger(kLogTarget)->error("[SVG Stroke] table upload failed: {}", varkel_gpu::to_string(error));
}

}  // namespace

// Puts the table access code for the backend in place of the marker. The marker has to occur in
// the joined source: otherwise find() gives npos and replace() throws std::out_of_range.
std::string stroke_fragment_shader(bool data_textures) {
  std::string source = std::string(wgsl::kVaryings) + wgsl::kFragment;
  const std::string_view marker = wgsl::kGeometryMarker;
  source.replace(source.find(marker), marker.size(), data_textures ? wgsl::kTextureGeometry : wgsl::kStorageGeometry);
  return source;
}

// Falls back to the default StrokeLimits when there is no device or the query fails. The texture
// side limits the WebGL2 tables, the binding size the storage buffers.
StrokeLimits device_limits(const varkel_gpu::Device& device) {
  WGPULimits limits{};
  if (!device || wgpuDeviceGetLimits(device.get(), &limits) != WGPUStatus_Success) return {};
  return {limits.maxTextureDimension2D, limits.maxStorageBufferBindingSize};
}

// The layout comes first because the bind group is made against it. A pipeline drawn with this
// group needs an equivalent layout at group 0. The buffer starts with an 800 by 600 camera and
// asks for uniform usage only, not for CopyDst.
CameraGroup create_camera_group(const GpuContext& context) {
  CameraGroup group;
  const WGPUBindGroupLayoutEntry entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  group.layout = gpu_objects::create_bind_group_layout(context.device, "svg_camera_bind_group_layout", {&entry, 1});
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({800.0f, 600.0f, 0.0f, 0.0f, 1.0f});
  group.buffer = gpu_objects::create_buffer_init(context.device, context.queue, "svg_camera_buffer",
                                                 WGPUBufferUsage_Uniform, std::as_bytes(std::span(&camera, 1)));
  const WGPUBindGroupEntry binding = buffer_entry(0, group.buffer, sizeof camera);
  group.bind_group = gpu_objects::create_bind_group(context.device, "svg_camera_bind_group", group.layout, {&binding, 1});
  return group;
}

// Returns an error when a shader module or the pipeline can't be made; the layout and buffers are
// not checked here.
std::expected<StrokeRenderer, varkel_gpu::GpuError> StrokeRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  StrokeRenderer renderer;
  // Settled before anything else, as the layout and fragment shader below and each later table
  // upload depend on it. WebGL2 has no storage buffers.
  renderer.data_textures_ = context.backend == varkel_renderer::gpu::Backend::WebGL2;
  renderer.limits_ = device_limits(context.device);
  const bool textures = renderer.data_textures_;
  // Bindings 1 to 5 are curves, paths, glyphs, grid and gradients, the order upload_tables()
  // fills. The float tables are declared unfilterable because 32-bit float textures can't be
  // filtered without an optional feature; the others hold integers.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Fragment),
      table_entry(1, textures, WGPUTextureSampleType_UnfilterableFloat),
      table_entry(2, textures, WGPUTextureSampleType_Uint),
      table_entry(3, textures, WGPUTextureSampleType_Uint),
      table_entry(4, textures, WGPUTextureSampleType_Uint),
      table_entry(5, textures, WGPUTextureSampleType_UnfilterableFloat),
  };
  renderer.layout_ = gpu_objects::create_bind_group_layout(context.device, "svg-stroke-bind-group-layout", entries);
  const StrokeUniforms uniforms;
  renderer.uniforms_ = gpu_objects::create_buffer_init(context.device, context.queue, "svg-stroke-uniform-buffer",
                                                       WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                       std::as_bytes(std::span(&uniforms, 1)));
  // The varyings text also goes into the fragment source, which keeps the interface between the
  // two stages the same.
  const std::string vertex_source = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kVaryings + wgsl::kVertex;
  auto vertex = varkel_gpu::create_shader_module(*context.gpu, "svg-stroke-vertex-shader", vertex_source);
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment =
      varkel_gpu::create_shader_module(*context.gpu, "svg-stroke-fragment-shader", stroke_fragment_shader(textures));
  if (!fragment) return std::unexpected(fragment.error());
  // The position in this array is the group number: camera 0, tables 1, as both draw methods bind
  // them.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), renderer.layout_.get()};
  const WGPUVertexAttribute corner{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  // Offsets must follow the fields of StrokeIconInstance: 8 + 8 + 4 + 4 + 16 bytes, so the last
  // attribute ends at byte 40. Location 0 is left to the quad corner.
  const WGPUVertexAttribute instance[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 1}, {nullptr, WGPUVertexFormat_Float32x2, 8, 2},
      {nullptr, WGPUVertexFormat_Uint32, 16, 3},   {nullptr, WGPUVertexFormat_Float32, 20, 4},
      {nullptr, WGPUVertexFormat_Float32x4, 24, 5},
  };
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, 8, 1, &corner},
      {nullptr, WGPUVertexStepMode_Instance, kInstanceStride, std::size(instance), instance},
  };
  // With both masks 0 the quads leave the stencil unwritten, and its stored bits play no part in
  // the test.
  pipeline::DepthStencil depth_stencil;
  depth_stencil.stencil.read_mask = 0;
  depth_stencil.stencil.write_mask = 0;
  // The sample count has to equal that of the pass the icons are drawn into.
  auto made = pipeline::create_pipeline(context, {.label = "svg-stroke-pipeline",
                                                  .shader = &*vertex,
                                                  .fragment_shader = &*fragment,
                                                  .bind_group_layouts = layouts,
                                                  .vertex_buffers = buffers,
                                                  .blend = pipeline::Blend::Premultiplied,
                                                  .depth_stencil = depth_stencil,
                                                  .sample_count = context.sample_count});
  if (!made) return std::unexpected(made.error());
  renderer.pipeline_ = std::move(*made);
  renderer.quad_ = gpu_objects::create_buffer_init(context.device, context.queue, "svg-stroke-quad-vertex-buffer",
                                                   WGPUBufferUsage_Vertex, std::as_bytes(std::span(kQuad)));
  return renderer;
}

// Uploads the atlas's tables and binds them. With all unset, only glyphs and grid are replaced and
// the other three are reused, so an atlas needs one successful call with all set first.
void StrokeRenderer::upload_tables(const GpuContext& context, StrokeAtlasGpu& atlas, bool all) const {
  const StrokeAtlasData& d = atlas.data;
  WGPUBindGroupEntry entries[6]{};
  entries[0] = buffer_entry(0, uniforms_, sizeof(StrokeUniforms));
  if (data_textures_) {
    // Replaces the texture only on success; on failure the old one stays, and the && chains below
    // skip the remaining uploads.
    const auto pack = [&](data_texture::DataTexture& into, data_texture::PackResult made) {
      if (!made) {
        log_upload_failure(made.error());
        return false;
      }
      into = std::move(*made);
      return true;
    };
    bool ok = true;
    if (all) {
      ok = pack(atlas.curves_tex, data_texture::pack_vec2(context.device, context.queue, "svg-stroke-curves-tex",
                                                           d.points)) &&
           pack(atlas.paths_tex, data_texture::pack<PathGpu>(context.device, context.queue, "svg-stroke-paths-tex",
                                                              d.paths, WGPUTextureFormat_RGBA32Uint)) &&
           pack(atlas.gradients_tex,
                data_texture::pack<std::array<float, 4>>(context.device, context.queue, "svg-stroke-gradients-tex",
                                                         d.gradients, WGPUTextureFormat_RGBA32Float));
    }
    ok = ok &&
         pack(atlas.glyphs_tex, data_texture::pack<GlyphGpu>(context.device, context.queue, "svg-stroke-glyphs-tex",
                                                              d.glyphs, WGPUTextureFormat_RGBA32Uint)) &&
         pack(atlas.grid_tex, data_texture::pack_u32(context.device, context.queue, "svg-stroke-grid-tex", d.grid));
    // The bind group is left as it was: still empty for a new atlas, which build_atlas() checks,
    // or the earlier one after a failed refresh.
    if (!ok) return;
    entries[1] = view_entry(1, atlas.curves_tex);
    entries[2] = view_entry(2, atlas.paths_tex);
    entries[3] = view_entry(3, atlas.glyphs_tex);
    entries[4] = view_entry(4, atlas.grid_tex);
    entries[5] = view_entry(5, atlas.gradients_tex);
  } else {
    if (all) {
      atlas.curves = storage_buffer<std::array<float, 2>>(context, "svg-stroke-curves-buffer", d.points);
      atlas.paths = storage_buffer<PathGpu>(context, "svg-stroke-paths-buffer", d.paths);
      atlas.gradients = storage_buffer<std::array<float, 4>>(context, "svg-stroke-gradients-buffer", d.gradients);
    }
    atlas.glyphs = storage_buffer<GlyphGpu>(context, "svg-stroke-glyphs-buffer", d.glyphs);
    atlas.grid = storage_buffer<std::uint32_t>(context, "svg-stroke-grid-buffer", d.grid);
    // Sizes cover just the records: 300 points bind 300 × 8 = 2400 bytes.
    entries[1] = buffer_entry(1, atlas.curves, d.points.size() * sizeof(std::array<float, 2>));
    entries[2] = buffer_entry(2, atlas.paths, d.paths.size() * sizeof(PathGpu));
    entries[3] = buffer_entry(3, atlas.glyphs, d.glyphs.size() * sizeof(GlyphGpu));
    entries[4] = buffer_entry(4, atlas.grid, d.grid.size() * sizeof(std::uint32_t));
    entries[5] = buffer_entry(5, atlas.gradients, d.gradients.size() * sizeof(std::array<float, 4>));
  }
  // Made anew on each upload, since a bind group keeps referring to the resources it was created
  // with.
  atlas.bind_group = gpu_objects::create_bind_group(context.device, "svg-stroke-bind-group", layout_, entries);
}

// Gives nullopt when the data can't be built or the tables can't be bound; the instance buffer is
// made last, so a failed atlas never allocates one.
std::optional<StrokeAtlasGpu> StrokeRenderer::build_atlas(const GpuContext& context, const SvgAtlas& atlas,
                                                          std::string_view url) const {
  auto data = build_atlas_data(atlas, url, data_textures_, limits_);
  if (!data) return std::nullopt;
  StrokeAtlasGpu gpu;
  gpu.data = std::move(*data);
  upload_tables(context, gpu, true);
  if (!gpu.bind_group) return std::nullopt;
  // draw() judges the room left by atlas.capacity, so that field must start at this same constant.
  gpu.instances = gpu_objects::create_buffer(context.device, "svg-stroke-instance-buffer", kInstanceUsage,
                                             std::uint64_t{kInitialInstanceCapacity} * kInstanceStride);
  return gpu;
}

// Uploads only when build_glyph_grids() reports a change. Call it before drawing the icons
// concerned, because the draw methods bind the group the atlas holds at that moment.
void StrokeRenderer::ensure_glyphs_built(const GpuContext& context, StrokeAtlasGpu& atlas,
                                         std::span<const std::uint32_t> glyphs) const {
  if (build_glyph_grids(atlas.data, glyphs, data_textures_, limits_)) upload_tables(context, atlas, false);
}

// Appends the instances behind those of earlier calls. Queue writes take effect before a later
// submitted pass runs, so reusing a range within one submission would change icons already
// recorded. With the cursor at 10 and 5 instances, the records go to slots 10 to 14 and the cursor
// moves to 15. Returns whether a draw was recorded.
bool StrokeRenderer::draw(const GpuContext& context, StrokeAtlasGpu& atlas,
                          std::span<const StrokeIconInstance> instances, const varkel_gpu::BindGroup& camera,
                          WGPURenderPassEncoder pass) const {
  const auto n = static_cast<std::uint32_t>(instances.size());
  if (const auto grown = grown_capacity(atlas.capacity, atlas.cursor, n)) {
    atlas.capacity = *grown;
    // The new buffer starts empty and nothing is copied over: draws recorded earlier were bound to
    // the old buffer.
    atlas.cursor = 0;
    atlas.instances = gpu_objects::create_buffer(context.device, "svg-stroke-instance-buffer", kInstanceUsage,
                                                 std::uint64_t{atlas.capacity} * kInstanceStride);
  }
  // Set on every call, even for no instances or when nothing is drawn, so the pair describes the
  // latest call.
  atlas.last_offset = std::uint64_t{atlas.cursor} * kInstanceStride;
  atlas.last_count = n;
  if (n > 0) {
    wgpuQueueWriteBuffer(context.queue.get(), atlas.instances.get(), atlas.last_offset, instances.data(),
                         instances.size_bytes());
  }
  // Moves on before the checks below, so a call that returns false still uses up the slots it
  // wrote.
  atlas.cursor += n;
  if (n == 0 || atlas.data.glyph_count == 0 || !pipeline_ || !camera || !atlas.bind_group) return false;
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 1, atlas.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_.get(), 0, sizeof kQuad);
  // The offset is in the binding, so the draw itself counts instances from 0.
  wgpuRenderPassEncoderSetVertexBuffer(pass, 1, atlas.instances.get(), atlas.last_offset, instances.size_bytes());
  wgpuRenderPassEncoderDraw(pass, 6, n, 0, 0);
  return true;
}

// Draws one icon from a caller's buffer, leaving the atlas's cursor and instance buffer alone. The
// buffer needs vertex usage and one whole StrokeIconInstance at its start.
void StrokeRenderer::draw_single(StrokeAtlasGpu& atlas, const varkel_gpu::Buffer& instance,
                                 const varkel_gpu::BindGroup& camera, WGPURenderPassEncoder pass) const {
  if (atlas.data.glyph_count == 0 || !pipeline_ || !camera || !atlas.bind_group) return;
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 1, atlas.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_.get(), 0, sizeof kQuad);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 1, instance.get(), 0, kInstanceStride);
  wgpuRenderPassEncoderDraw(pass, 6, 1, 0, 0);
}

}  // namespace varkel_plugin_svg::renderers::stroke
