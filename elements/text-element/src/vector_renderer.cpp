/*
 * Draws text as instanced quads, one per glyph, and leaves the glyph curves to be evaluated in the
 * fragment shader. Creation asks the transform table whether tables live in storage buffers or
 * data textures, and the bind group layout, the shader text and each face upload follow that one
 * answer. Layout state sits in tables_ and the matching GPU objects in gpu_faces_, both keyed by
 * FontKey. After runs change, sync rebuilds the instances and writes them to the face buffers, and
 * upload_transforms copies the slot table; the draw calls then bind the shared state once and hand
 * a per-face callback to glyph_pass.
 */
#include <varkel_plugin_text_element/vector_renderer.hpp>

#include <fmt/format.h>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "vector_shader.wgsl.hpp"

namespace varkel_plugin_text_element::vector_renderer {

namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace pipeline = varkel_renderer::pipeline;
namespace data_texture = varkel_renderer::data_texture;
using varkel_renderer::gpu::GpuContext;

constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;

// Swaps only the first occurrence, and leaves the text as it is when the marker is absent. A
// misspelt marker therefore shows up later, when the shader module is created without its load
// functions.
void replace_marker(std::string& text, std::string_view marker, std::string_view with) {
  const auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), with);
}

// Describes one glyph table in the form the chosen path binds it. The sample type matters only for
// textures; a storage buffer takes its element type from the shader. Visibility is fragment only
// because the vertex stage reads none of these tables.
WGPUBindGroupLayoutEntry table_entry(std::uint32_t binding, bool data_texture_path, WGPUTextureSampleType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Fragment;
  if (data_texture_path) {
    entry.texture = {nullptr, type, WGPUTextureViewDimension_2D, 0};
  } else {
    entry.buffer = {nullptr, WGPUBufferBindingType_ReadOnlyStorage, 0, 0};
  }
  return entry;
}

// One quad instance a glyph, from the face's own instance buffer.
auto face_draw(WGPURenderPassEncoder pass) {
  // The instance buffer goes in vertex slot 1 and the face's tables in group 1, so switching faces
  // leaves the quad, the camera and the transforms bound. The run's position in the buffer is
  // passed as the first instance: first 40 with count 5 draws instances 40 to 44, each from the
  // same 6 quad indices.
  return [pass](const FontResources& face, std::uint32_t first, std::uint32_t count) {
    wgpuRenderPassEncoderSetBindGroup(pass, 1, face.bind_group.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 1, face.glyph_list.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDrawIndexed(pass, 6, count, 0, 0, first);
  };
}

std::string vector_face_suffix(const FontKey& key) {
  return fmt::format("-{}-{}", key.font_id, font_config::debug_name(key.variant));
}

// Uploads one table and returns the entry that binds it. The buffer is stored through the
// reference because the entry holds only a raw handle, which must still be valid when the bind
// group is created. T is named at each call, since it cannot be deduced from a vector passed as a
// span.
template <class T>
WGPUBindGroupEntry storage_binding(std::uint32_t binding, varkel_gpu::Buffer& buffer, const GpuContext& context,
                                   std::string_view label, std::span<const T> records) {
  // An empty table still needs a buffer to bind.
  const T zero{};
  // An empty table becomes a single zeroed record, and the entry's size is taken from these same
  // bytes, so buffer and binding agree.
  const auto bytes = records.empty() ? std::as_bytes(std::span(&zero, 1)) : std::as_bytes(records);
  buffer = gpu_objects::create_buffer_init(context.device, context.queue, label, WGPUBufferUsage_Storage, bytes);
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.buffer = buffer.get();
  entry.size = bytes.size();
  return entry;
}

}  // namespace

// Assembles the module for one path. The texture snippets call data_coord, which the template does
// not define, so the prelude is added only for them. Both markers must be replaced from the same
// path, and that path must match the one used for the bind group layouts.
std::string shader_source(bool data_texture_path) {
  std::string source = data_texture_path ? std::string(data_texture::kPrelude) : std::string();
  source += varkel_renderer::camera::kCameraUniformWgsl;
  source += wgsl::kTemplate;
  replace_marker(source, wgsl::kGeometryMarker, data_texture_path ? wgsl::kTextureGeometry : wgsl::kStorageGeometry);
  replace_marker(source, wgsl::kTransformMarker,
                 data_texture_path ? wgsl::kTextureTransform : wgsl::kStorageTransform);
  return source;
}

std::expected<VectorTextRenderer, varkel_gpu::GpuError> VectorTextRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  // The transform table comes first because its answer about data textures decides the layout
  // entries and the shader source below.
  VectorTextRenderer renderer(transform_gpu::TransformTableGpu(context, "vector-text"));
  const bool data_path = renderer.transforms_.data_texture_path();
  // The grid is a texture on both paths, so it bypasses table_entry. Its integer sample type
  // matches the texture_2d<u32> that the shader reads with textureLoad.
  WGPUBindGroupLayoutEntry grid_entry{};
  grid_entry.binding = 4;
  grid_entry.visibility = WGPUShaderStage_Fragment;
  grid_entry.texture = {nullptr, WGPUTextureSampleType_Uint, WGPUTextureViewDimension_2D, 0};
  // Bindings 0 to 4 must agree with the shader's group 1 and with the entries filled in
  // install_face. The uniforms are visible to both stages: the vertex stage needs the model matrix
  // and the minimum line thickness, the fragment stage the antialiasing settings.
  const WGPUBindGroupLayoutEntry face_entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      table_entry(1, data_path, WGPUTextureSampleType_Uint),
      table_entry(2, data_path, WGPUTextureSampleType_UnfilterableFloat),
      table_entry(3, data_path, WGPUTextureSampleType_Uint),
      grid_entry,
  };
  renderer.face_layout_ =
      gpu_objects::create_bind_group_layout(context.device, "vector-text-bind-group-layout", face_entries);
  auto shader = varkel_gpu::create_shader_module(*context.gpu, "vector-text-shader", shader_source(data_path));
  if (!shader) return std::unexpected(shader.error());
  // Position in this array is the group number: camera 0, face 1, transforms 2.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), renderer.face_layout_.get(),
                                         renderer.transforms_.layout().get()};
  const WGPUVertexAttribute quad_attributes[] = {{nullptr, WGPUVertexFormat_Float32x2, 0, 0},
                                                 {nullptr, WGPUVertexFormat_Float32x2, 8, 1}};
  // Offsets follow the field order of GlyphInstance, while the last number is the shader location.
  // The two orders differ at the end: the slot at byte 28 feeds location 8 and the colour at byte
  // 32 feeds location 7. A change to the struct has to be repeated here and in VertexInput.
  const WGPUVertexAttribute instance_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 2}, {nullptr, WGPUVertexFormat_Float32x2, 8, 3},
      {nullptr, WGPUVertexFormat_Float32, 16, 4},  {nullptr, WGPUVertexFormat_Float32, 20, 5},
      {nullptr, WGPUVertexFormat_Float32, 24, 6},  {nullptr, WGPUVertexFormat_Uint32, 28, 8},
      {nullptr, WGPUVertexFormat_Float32x4, 32, 7},
  };
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, 16, std::size(quad_attributes), quad_attributes},
      {nullptr, WGPUVertexStepMode_Instance, sizeof(vector_text::GlyphInstance), std::size(instance_attributes),
       instance_attributes},
  };
  // Premultiplied blending pairs with fs_main, which has already multiplied the colour by alpha
  // and coverage. Straight alpha blending would darken glyph edges.
  auto pipelines = glyph_pass::GlyphPipelines::create(context, "vector-text-pipeline", *shader, layouts, buffers,
                                                      pipeline::Blend::Premultiplied);
  if (!pipelines) return std::unexpected(pipelines.error());
  renderer.pipelines_ = std::move(*pipelines);
  // Each corner is a position followed by an equal uv, 16 bytes in all. The shader subtracts 0.5
  // from the position to centre the quad before scaling and rotating it.
  const float quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
  const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  renderer.quad_vertices_ = gpu_objects::create_buffer_init(context.device, context.queue, "vector-text-vertex-buffer",
                                                            WGPUBufferUsage_Vertex, std::as_bytes(std::span(quad)));
  renderer.quad_indices_ = gpu_objects::create_buffer_init(context.device, context.queue, "vector-text-index-buffer",
                                                           WGPUBufferUsage_Index, std::as_bytes(std::span(indices)));
  // One default-valued uniform block is shared by the bind groups of all faces. The buffer is
  // created without CopyDst, so queue writes cannot change it afterwards; making a setting
  // adjustable needs that usage flag too.
  const vector_text::TextUniforms uniforms;
  renderer.uniforms_ = gpu_objects::create_buffer_init(context.device, context.queue, "vector-text-uniform-buffer",
                                                       WGPUBufferUsage_Uniform, std::as_bytes(std::span(&uniforms, 1)));
  renderer.transforms_.build(context, renderer.tables_.slots().table());
  return renderer;
}

std::expected<void, varkel_gpu::GpuError> VectorTextRenderer::install_face(const GpuContext& context,
                                                                           const FontKey& key,
                                                                           vector_atlas::VectorAtlas atlas) {
  // A second install under the same key succeeds and drops the new atlas; it does not replace the
  // face.
  if (tables_.is_installed(key)) return {};
  const std::string suffix = vector_face_suffix(key);
  // Resources gather in this local and reach the maps only at the end, so an early error return
  // leaves both maps untouched and frees what was already created.
  FontResources data;
  WGPUBindGroupEntry entries[5]{};
  entries[0].binding = 0;
  entries[0].buffer = uniforms_.get();
  entries[0].size = sizeof(vector_text::TextUniforms);
  // Views the flat float array as x, y pairs without copying. The division rounds down, so 7
  // floats would give 3 points and ignore the last value. The span points into atlas, which must
  // not be moved before the uploads are done.
  const auto curve_points = std::span(reinterpret_cast<const std::array<float, 2>*>(atlas.curves.data()),
                                      atlas.curves.size() / 2);
  if (transforms_.data_texture_path()) {
    auto glyphs = data_texture::pack<vector_atlas::Record>(context.device, context.queue, "vector-text-glyph-tex",
                                                           atlas.glyphs, WGPUTextureFormat_RGBA32Uint);
    if (!glyphs) return std::unexpected(glyphs.error());
    auto curves = data_texture::pack_vec2(context.device, context.queue, "vector-text-curve-tex", curve_points);
    if (!curves) return std::unexpected(curves.error());
    auto infos = data_texture::pack<vector_atlas::Record>(context.device, context.queue, "vector-text-grid-info-tex",
                                                          atlas.grid_infos, WGPUTextureFormat_RGBA32Uint);
    if (!infos) return std::unexpected(infos.error());
    data.glyph_tex = std::move(*glyphs);
    data.curve_tex = std::move(*curves);
    data.grid_info_tex = std::move(*infos);
    const WGPUTextureView views[] = {data.glyph_tex.view.get(), data.curve_tex.view.get(), data.grid_info_tex.view.get()};
    for (std::uint32_t i = 0; i < 3; ++i) {
      entries[i + 1].binding = i + 1;
      entries[i + 1].textureView = views[i];
    }
  } else {
    entries[1] = storage_binding<vector_atlas::Record>(1, data.glyphs, context, "vector-text-glyph-buffer" + suffix,
                                                       atlas.glyphs);
    entries[2] = storage_binding<std::array<float, 2>>(2, data.curves, context, "vector-text-curve-buffer" + suffix,
                                                       curve_points);
    entries[3] = storage_binding<vector_atlas::Record>(3, data.grid_infos, context,
                                                       "vector-text-grid-info-buffer" + suffix, atlas.grid_infos);
  }
  // A texture may not have a zero extent, so an empty grid gets one texel. grid_upload receives
  // the same raised size and fills it with zeros, which the shader reads as no curves.
  const std::uint32_t width = std::max(atlas.grid_texture_width, 1u);
  const std::uint32_t height = std::max(atlas.grid_texture_height, 1u);
  const std::string grid_label = "vector-text-grid-texture" + suffix;
  data.grid = varkel_gpu::create_texture_2d(context.device,
                                            {.label = grid_label,
                                             .width = width,
                                             .height = height,
                                             .format = WGPUTextureFormat_RGBA8Uint,
                                             .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
  const auto upload = vector_text::grid_upload(atlas.grid, width, height);
  const WGPUTexelCopyTextureInfo destination{data.grid.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
  const WGPUTexelCopyBufferLayout layout{0, upload.bytes_per_row, height};
  const WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(context.queue.get(), &destination, upload.bytes.data(), upload.bytes.size(), &layout, &extent);
  data.grid_view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(data.grid.get(), nullptr));
  entries[4].binding = 4;
  entries[4].textureView = data.grid_view.get();
  data.bind_group = gpu_objects::create_bind_group(context.device, "vector-text-bind-group" + suffix, face_layout_,
                                                   entries);
  // The capacity allocated here must equal the one recorded in tables_ below, since sync relies on
  // the recorded figure to tell when a face has outgrown its buffer.
  data.glyph_list =
      gpu_objects::create_buffer(context.device, "vector-text-instance-buffer" + suffix, kInstanceUsage,
                                 std::uint64_t{vector_text::kMinInstanceCapacity} * sizeof(vector_text::GlyphInstance));
  gpu_faces_.insert_or_assign(key, std::move(data));
  // The atlas is moved last because the uploads above read from it. The face starts with no
  // instances; they appear at the next sync.
  tables_.install_face(key, {std::move(atlas), {}, vector_text::kMinInstanceCapacity});
  return {};
}

void VectorTextRenderer::sync(const GpuContext& context) {
  const std::uint64_t max_bytes = context.limits.max_buffer_size;
  // The room passed in is the number of instances that fit the device's largest buffer, so an
  // oversized text loses glyphs instead of asking for a buffer the device would refuse.
  const auto grown = vector_text::sync(tables_, font_config::default_font_id(),
                                       text_tables::buffer_room(max_bytes, sizeof(vector_text::GlyphInstance), 1));
  // Warns only when the set of cut runs changed, which keeps a lasting overflow from logging on
  // each sync.
  if (tables_.cut_changed && !tables_.cut_runs().empty())
    text_tables::warn_cut_runs("varkel_plugin_text_element::vector_renderer", "vector-text-instance-buffer", max_bytes,
                               tables_.cut_runs());
  // The callback makes the larger buffer for a face that has grown. Instances are bound as a
  // vertex buffer and are not part of the bind group, so the face's bind group stays valid after
  // the swap.
  glyph_pass::write_faces<&vector_text::Face::instances>(
      context, tables_, gpu_faces_, grown, [&](const FontKey& key, std::uint32_t capacity) {
        return gpu_objects::create_buffer(context.device, "vector-text-instance-buffer" + vector_face_suffix(key),
                                          kInstanceUsage, std::uint64_t{capacity} * sizeof(vector_text::GlyphInstance));
      });
}

// Clears the change flag once the slot table has been uploaded, so a caller that tests it does not
// upload the same data again.
void VectorTextRenderer::upload_transforms(const GpuContext& context) {
  transforms_.upload(context, tables_.slots().table());
  tables_.transforms_changed = false;
}

// Sets up what all faces share. On false the quad buffers are not set, and the callers must draw
// nothing. The index format has to match the 32-bit indices built in create.
bool VectorTextRenderer::bind(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, Stencil stencil) const {
  if (!pipelines_.bind(pass, camera, transforms_, stencil)) return false;
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, quad_vertices_.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(pass, quad_indices_.get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
  return true;
}

std::uint32_t VectorTextRenderer::draw_all(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                           Stencil stencil) const {
  if (!bind(pass, camera, stencil)) return 0;
  return glyph_pass::draw_all<&vector_text::Face::instances>(tables_, gpu_faces_, face_draw(pass));
}

// Like draw_all, but limited to the runs of the given entities; the same face_draw callback serves
// both.
std::uint32_t VectorTextRenderer::draw_runs(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                            std::span<const std::uint64_t> entities, Stencil stencil) const {
  if (!bind(pass, camera, stencil)) return 0;
  return glyph_pass::draw_runs(tables_, gpu_faces_, entities, face_draw(pass));
}

}  // namespace varkel_plugin_text_element::vector_renderer
