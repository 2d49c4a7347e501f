/*
 * Draws SVG icons as instanced quads whose fragment shader evaluates the outlines from lookup
 * tables. StrokeRenderer::create decides once between storage buffers and data textures, and that
 * choice steers the bind group layout, the shader text and each later upload, so they have to
 * agree. build_atlas turns an atlas into tables, a bind group and an instance buffer;
 * ensure_glyphs_built then refreshes the glyph and grid tables when more grids are needed. draw
 * appends instances to the atlas's own buffer at a moving cursor, while draw_single reads one
 * instance from a buffer the caller filled.
 */
#include <varkel_plugin_svg/renderers/stroke.hpp>

#include <string>

#include <varkel_base/log.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/instanced_quads.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "stroke_shader.wgsl.hpp"

namespace varkel_plugin_svg::renderers::stroke {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace instanced_quads = varkel_renderer::instanced_quads;
namespace pipeline = varkel_renderer::pipeline;
using instanced_quads::buffer_entry;
using varkel_renderer::gpu::GpuContext;

// The stride follows the struct, but the attribute offsets in create are literals, so a changed
// field in StrokeIconInstance needs both those offsets and the vs_main inputs changed with it.
constexpr std::uint64_t kInstanceStride = sizeof(StrokeIconInstance);
constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
// Two triangles, six x,y corners, covering the unit square; vs_main subtracts 0.5 from each corner
// so the quad scales and rotates about its centre.
constexpr std::array<float, 12> kQuad{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};

void log_upload_failure(const varkel_gpu::GpuError& error) {
  varkel_base::log::logger(kLogTarget)->error("[SVG Stroke] table upload failed: {}", varkel_gpu::to_string(error));
}

}  // namespace

// Joins the shared varyings to the fragment template and swaps the marker for the chosen back
// end's bindings. The marker has to occur in kFragment: if find returned npos, replace would throw
// std::out_of_range.
std::string stroke_fragment_shader(bool data_textures) {
  std::string source = std::string(wgsl::kVaryings) + wgsl::kFragment;
  const std::string_view marker = wgsl::kGeometryMarker;
  source.replace(source.find(marker), marker.size(), data_textures ? wgsl::kTextureGeometry : wgsl::kStorageGeometry);
  return source;
}

StrokeLimits device_limits(const varkel_gpu::Device& device) {
  WGPULimits limits{};
  // The null test comes first so the query is not made without a device; a failed query also
  // yields a default StrokeLimits.
  if (!device || wgpuDeviceGetLimits(device.get(), &limits) != WGPUStatus_Success) return {};
  return {limits.maxTextureDimension2D, limits.maxStorageBufferBindingSize};
}

// Makes the camera uniform that vs_main reads at group 0, binding 0. Layout, buffer and bind group
// come back together because the bind group is tied to that exact buffer and layout.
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

// Returns an error only when the quad pipeline can't be made. Bind groups later passed to draw as
// the camera must be compatible with camera_layout.
std::expected<StrokeRenderer, varkel_gpu::GpuError> StrokeRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  StrokeRenderer renderer;
  renderer.data_textures_ = instanced_quads::data_textures(context);
  renderer.limits_ = device_limits(context.device);
  const bool textures = renderer.data_textures_;
  const auto table_entry = [&](std::uint32_t binding, WGPUTextureSampleType type) {
    return instanced_quads::table_entry(binding, textures, WGPUShaderStage_Fragment, type);
  };
  // Binding numbers are a contract with the WGSL declarations and with the entries in
  // upload_tables: uniforms, curves, paths, glyphs, grid, gradients. Paths are declared Uint
  // although they hold floats too, because load_path bitcasts those fields back.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Fragment),
      table_entry(1, WGPUTextureSampleType_UnfilterableFloat),
      table_entry(2, WGPUTextureSampleType_Uint),
      table_entry(3, WGPUTextureSampleType_Uint),
      table_entry(4, WGPUTextureSampleType_Uint),
      table_entry(5, WGPUTextureSampleType_UnfilterableFloat),
  };
  const WGPUVertexAttribute corner{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  // Byte offsets 0, 8, 16, 20 and 24 feed shader locations 1 to 5: offset, size, glyph, rotation
  // and colour. Location 0 is the quad corner.
  const WGPUVertexAttribute instance[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 1}, {nullptr, WGPUVertexFormat_Float32x2, 8, 2},
      {nullptr, WGPUVertexFormat_Uint32, 16, 3},   {nullptr, WGPUVertexFormat_Float32, 20, 4},
      {nullptr, WGPUVertexFormat_Float32x4, 24, 5},
  };
  // The corner buffer advances 8 bytes per vertex, the instance buffer one record per icon, so all
  // six vertices of a quad see the same instance.
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, 8, 1, &corner},
      {nullptr, WGPUVertexStepMode_Instance, kInstanceStride, std::size(instance), instance},
  };
  pipeline::DepthStencil depth_stencil;
  // With both masks zero, stored stencil values can't influence the test and drawing leaves them
  // unchanged.
  depth_stencil.stencil.read_mask = 0;
  depth_stencil.stencil.write_mask = 0;
  // The blend mode must stay premultiplied because fs_main returns colour already multiplied by
  // alpha.
  auto quads = instanced_quads::InstancedQuads::create(
      context, camera_layout,
      {.label = "svg-stroke-pipeline",
       .layout_label = "svg-stroke-bind-group-layout",
       .shader_label = "svg-stroke-vertex-shader",
       .shader = std::string(varkel_renderer::camera::kCameraUniformWgsl) + wgsl::kVaryings + wgsl::kVertex,
       .fragment_label = "svg-stroke-fragment-shader",
       .fragment = stroke_fragment_shader(textures),
       .tables = entries,
       .vertex_buffers = buffers,
       .blend = pipeline::Blend::Premultiplied,
       .depth_stencil = depth_stencil});
  if (!quads) return std::unexpected(quads.error());
  renderer.quads_ = std::move(*quads);
  const StrokeUniforms uniforms;
  renderer.uniforms_ = gpu_objects::create_buffer_init(context.device, context.queue, "svg-stroke-uniform-buffer",
                                                       WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                       std::as_bytes(std::span(&uniforms, 1)));
  renderer.quad_ = gpu_objects::create_buffer_init(context.device, context.queue, "svg-stroke-quad-vertex-buffer",
                                                   WGPUBufferUsage_Vertex, std::as_bytes(std::span(kQuad)));
  return renderer;
}

// Uploads the CPU tables and rebuilds the bind group. With all false, only glyphs and grid are
// sent, the two that change when grids are added. Any failure is logged and returns early, leaving
// atlas.bind_group as it was, which is how build_atlas detects a failed first upload.
void StrokeRenderer::upload_tables(const GpuContext& context, StrokeAtlasGpu& atlas, bool all) const {
  const StrokeAtlasData& d = atlas.data;
  const auto upload = [&](instanced_quads::Table& into, std::expected<instanced_quads::Table, varkel_gpu::GpuError> made) {
    if (!made) {
      log_upload_failure(made.error());
      return false;
    }
    into = std::move(*made);
    return true;
  };
  const auto table = [&]<class Record>(std::string_view label, const std::vector<Record>& records,
                                       WGPUTextureFormat format) {
    return instanced_quads::upload_table<Record>(context, data_textures_, label, records, format);
  };
  // In texture form a point takes one texel, a path three and a gradient thirteen; the load
  // functions in the shader rely on these formats.
  if (all && !(upload(atlas.curves, table("svg-stroke-curves", d.points, WGPUTextureFormat_RG32Float)) &&
               upload(atlas.paths, table("svg-stroke-paths", d.paths, WGPUTextureFormat_RGBA32Uint)) &&
               upload(atlas.gradients, table("svg-stroke-gradients", d.gradients, WGPUTextureFormat_RGBA32Float)))) {
    return;
  }
  // Glyph records carry the offset of their grid, so the two tables have to be refreshed together.
  if (!upload(atlas.glyphs, table("svg-stroke-glyphs", d.glyphs, WGPUTextureFormat_RGBA32Uint)) ||
      !upload(atlas.grid, table("svg-stroke-grid", d.grid, WGPUTextureFormat_R32Uint))) {
    return;
  }
  // A bind group refers to particular resources, so replaced tables stay invisible to the shader
  // until a new group is made. The uniform buffer is shared by every atlas of this renderer.
  const WGPUBindGroupEntry entries[] = {buffer_entry(0, uniforms_, sizeof(StrokeUniforms)), atlas.curves.entry(1),
                                        atlas.paths.entry(2),   atlas.glyphs.entry(3),
                                        atlas.grid.entry(4),    atlas.gradients.entry(5)};
  atlas.bind_group = gpu_objects::create_bind_group(context.device, "svg-stroke-bind-group", quads_.layout, entries);
}

std::optional<StrokeAtlasGpu> StrokeRenderer::build_atlas(const GpuContext& context, const SvgAtlas& atlas,
                                                          std::string_view url) const {
  auto data = build_atlas_data(atlas, url, data_textures_, limits_);
  if (!data) return std::nullopt;
  StrokeAtlasGpu gpu;
  gpu.data = std::move(*data);
  upload_tables(context, gpu, true);
  // upload_tables returns nothing, so an empty bind group is the sign that a table failed.
  if (!gpu.bind_group) return std::nullopt;
  // draw trusts atlas.capacity when it decides whether to grow, so that field's starting value
  // must not exceed the size allocated here.
  gpu.instances = gpu_objects::create_buffer(context.device, "svg-stroke-instance-buffer", kInstanceUsage,
                                             std::uint64_t{kInitialInstanceCapacity} * kInstanceStride);
  return gpu;
}

// Re-uploads only when build_glyph_grids reports a change. Icons 96 pixels or larger read their
// grid in fs_main, so this call belongs before their draw.
void StrokeRenderer::ensure_glyphs_built(const GpuContext& context, StrokeAtlasGpu& atlas,
                                         std::span<const std::uint32_t> glyphs) const {
  if (build_glyph_grids(atlas.data, glyphs, data_textures_, limits_)) upload_tables(context, atlas, false);
}

// Appends the instances after those of earlier calls and draws just that range. Queue writes take
// effect before the later submitted pass runs, so reusing a range within one pass would make
// earlier draws show later data. With cursor 10 and 5 instances, records 10 to 14 are written and
// the cursor moves to 15.
bool StrokeRenderer::draw(const GpuContext& context, StrokeAtlasGpu& atlas,
                          std::span<const StrokeIconInstance> instances, const varkel_gpu::BindGroup& camera,
                          WGPURenderPassEncoder pass) const {
  const auto n = static_cast<std::uint32_t>(instances.size());
  // The larger buffer starts empty, since old records aren't copied, so the cursor returns to zero
  // along with it.
  if (const auto grown = grown_capacity(atlas.capacity, atlas.cursor, n)) {
    atlas.capacity = *grown;
    atlas.cursor = 0;
    atlas.instances = gpu_objects::create_buffer(context.device, "svg-stroke-instance-buffer", kInstanceUsage,
                                                 std::uint64_t{atlas.capacity} * kInstanceStride);
  }
  // The range is recorded before the checks below, so it is set even when the call draws nothing.
  atlas.last_offset = std::uint64_t{atlas.cursor} * kInstanceStride;
  atlas.last_count = n;
  if (n > 0) {
    wgpuQueueWriteBuffer(context.queue.get(), atlas.instances.get(), atlas.last_offset, instances.data(),
                         instances.size_bytes());
  }
  atlas.cursor += n;
  // A false result means nothing was drawn, yet the instances have been written and the cursor has
  // moved.
  if (n == 0 || atlas.data.glyph_count == 0 || !quads_.pipeline || !camera || !atlas.bind_group) return false;
  const instanced_quads::VertexRange vertices[] = {{&quad_, 0, sizeof kQuad},
                                                   {&atlas.instances, atlas.last_offset, instances.size_bytes()}};
  quads_.draw(pass, camera, atlas.bind_group, vertices, n);
  return true;
}

// Leaves the atlas's instance buffer, cursor and last range alone. The given buffer must hold one
// StrokeIconInstance at offset 0 and allow vertex use.
void StrokeRenderer::draw_single(StrokeAtlasGpu& atlas, const varkel_gpu::Buffer& instance,
                                 const varkel_gpu::BindGroup& camera, WGPURenderPassEncoder pass) const {
  if (atlas.data.glyph_count == 0 || !quads_.pipeline || !camera || !atlas.bind_group) return;
  const instanced_quads::VertexRange vertices[] = {{&quad_, 0, sizeof kQuad}, {&instance, 0, kInstanceStride}};
  quads_.draw(pass, camera, atlas.bind_group, vertices, 1);
}

}  // namespace varkel_plugin_svg::renderers::stroke
