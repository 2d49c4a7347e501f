/*
 * Owns the GPU side of signed-distance text: the pipelines, and for each face an atlas texture, a
 * uniform buffer, a bind group and a vertex buffer. The CPU side, tables_, holds the matching
 * faces and their vertices, and both are keyed by the same FontKey. After create, faces are
 * installed, sync rebuilds the vertices and writes them to the face buffers, and upload_transforms
 * sends the element transforms. The draw calls then only read that state, so changes to text or
 * transforms must be synced and uploaded before the pass is recorded.
 */
#include <varkel_plugin_text_element/sdf_renderer.hpp>

#include <string>

#include <fmt/format.h>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "sdf_shader.wgsl.hpp"

namespace varkel_plugin_text_element::sdf_renderer {

namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace pipeline = varkel_renderer::pipeline;
using varkel_renderer::gpu::GpuContext;

constexpr WGPUBufferUsage kVertexUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;

// Exactly one of the two transform snippets may go in, because both declare load_element_transform
// and the same binding. The camera snippet is needed in either case, since the declarations use
// CameraUniform.
std::string sdf_shader_source(bool data_texture_path) {
  std::string source = data_texture_path ? std::string(varkel_renderer::data_texture::kPrelude) : std::string();
  source += varkel_renderer::camera::kCameraUniformWgsl;
  source += wgsl::kDeclarations;
  source += data_texture_path ? wgsl::kTextureTransforms : wgsl::kStorageTransforms;
  source += wgsl::kFunctions;
  return source;
}

// Every filter linear, mipmaps included, and the full level-of-detail range: the atlas has one
// level today, but a face uploaded with mipmaps must blend between them rather than snap.
std::expected<varkel_gpu::Sampler, varkel_gpu::GpuError> font_sampler(const varkel_gpu::Gpu& gpu) {
  const WGPUSamplerDescriptor descriptor{
      .nextInChain = nullptr,
      .label = varkel_gpu::string_view("sdf-font-sampler"),
      .addressModeU = WGPUAddressMode_ClampToEdge,
      .addressModeV = WGPUAddressMode_ClampToEdge,
      .addressModeW = WGPUAddressMode_ClampToEdge,
      .magFilter = WGPUFilterMode_Linear,
      .minFilter = WGPUFilterMode_Linear,
      .mipmapFilter = WGPUMipmapFilterMode_Linear,
      .lodMinClamp = 0.0f,
      .lodMaxClamp = 32.0f,
      .compare = WGPUCompareFunction_Undefined,
      .maxAnisotropy = 1,
  };
  // The sampler is created through the scoped call so that a failure comes back as a GpuError that
  // install_face can act on.
  return gpu.scoped(
      [&] { return varkel_gpu::Sampler::adopt(wgpuDeviceCreateSampler(gpu.device().get(), &descriptor)); });
}

// Six vertices a glyph, from the face's own vertex buffer.
auto face_draw(WGPURenderPassEncoder pass) {
  // Binds only what differs between faces, group 1 and the vertex buffer. The camera and the
  // transforms are shared by all faces and are handed to the pipeline bind before any face is
  // drawn. Both first and count are in vertices, not glyphs. The pass is captured by value, so the
  // returned function may outlive this call but not the pass.
  return [pass](const FontGpuData& face, std::uint32_t first, std::uint32_t count) {
    wgpuRenderPassEncoderSetBindGroup(pass, 1, face.bind_group.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, face.glyph_list.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass, count, 1, first, 0);
  };
}

std::string face_label(std::string_view what, const FontKey& key) {
  return fmt::format("{}-{}-{}", what, key.font_id, font_config::debug_name(key.variant));
}

}  // namespace

// Builds everything that does not depend on a face. Failure to compile the shader or to create the
// pipelines is returned as an error, and the half-built renderer is dropped.
std::expected<SdfTextRenderer, varkel_gpu::GpuError> SdfTextRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  // The transform table comes first because it decides between storage buffer and data texture,
  // and the shader source has to match that choice.
  SdfTextRenderer renderer(transform_gpu::TransformTableGpu(context, "sdf"));
  const bool data_texture_path = renderer.transforms_.data_texture_path();
  // These must agree with group 1 in the shader declarations. The uniforms are visible to both
  // stages: the vertex stage reads the transform and the atlas size, the fragment stage the
  // softness and hinting values.
  const WGPUBindGroupLayoutEntry face_entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      gpu_objects::texture_entry(1, WGPUShaderStage_Fragment),
      gpu_objects::sampler_entry(2, WGPUShaderStage_Fragment),
  };
  renderer.face_layout_ = gpu_objects::create_bind_group_layout(context.device, "sdf-bind-group-layout", face_entries);

  auto shader = varkel_gpu::create_shader_module(*context.gpu, "sdf-text-shader",
                                                 sdf_shader_source(data_texture_path));
  if (!shader) return std::unexpected(shader.error());
  // The position in this array is the group number in the shader: 0 camera, 1 face, 2 transforms.
  const WGPUBindGroupLayout layouts[] = {camera_layout.get(), renderer.face_layout_.get(),
                                         renderer.transforms_.layout().get()};
  // The last two numbers of each entry are the byte offset in SdfVertex and the shader location.
  // Position and texture coordinates take 8 bytes each, scale and border 4 each, the colour 16, so
  // the transform slot starts at 40 and the weight at 44. Reordering SdfVertex means changing
  // these and VertexInput together.
  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0},  {nullptr, WGPUVertexFormat_Float32x2, 8, 1},
      {nullptr, WGPUVertexFormat_Float32, 16, 2},   {nullptr, WGPUVertexFormat_Float32, 20, 3},
      {nullptr, WGPUVertexFormat_Float32x4, 24, 4}, {nullptr, WGPUVertexFormat_Uint32, 40, 5},
      {nullptr, WGPUVertexFormat_Float32, 44, 6},
  };
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Vertex, sizeof(sdf_text::SdfVertex), std::size(attributes), attributes}};
  // Straight alpha matches the fragment shader, which scales only the alpha by the coverage and
  // leaves the colour unmultiplied.
  auto pipelines = glyph_pass::GlyphPipelines::create(context, "sdf-pipeline", *shader, layouts, buffers,
                                                      pipeline::Blend::StraightAlpha);
  if (!pipelines) return std::unexpected(pipelines.error());
  renderer.pipelines_ = std::move(*pipelines);
  renderer.transforms_.build(context, renderer.tables_.slots().table());
  return renderer;
}

// Creates the GPU objects first and registers the face last, so a key that counts as installed has
// its GPU data. A key already installed keeps its current face, and the new atlas is discarded.
void SdfTextRenderer::install_face(const GpuContext& context, const FontKey& key, sdf_atlas::SdfAtlas atlas) {
  if (tables_.is_installed(key)) return;
  FontGpuData data;
  // WebGPU does not allow a texture with a zero side, so an empty atlas still gets one texel.
  const std::uint32_t width = std::max(atlas.width, 1u);
  const std::uint32_t height = std::max(atlas.height, 1u);
  const std::string texture_label = face_label("sdf-font-texture", key);
  data.texture = varkel_gpu::create_texture_2d(context.device,
                                               {.label = texture_label,
                                                .width = width,
                                                .height = height,
                                                .format = WGPUTextureFormat_R8Unorm,
                                                .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
  // The copy reads width times height bytes, so it is skipped when the atlas holds fewer. The
  // texture then reads as zeros, which is how WebGPU initialises it.
  if (atlas.texture.size() >= std::size_t{atlas.width} * atlas.height && atlas.width > 0 && atlas.height > 0) {
    const WGPUTexelCopyTextureInfo destination{data.texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
    // One byte per texel makes the row pitch equal to the width. Queue writes are free of the
    // 256-byte row alignment that buffer-to-texture copies require.
    const WGPUTexelCopyBufferLayout layout{0, atlas.width, atlas.height};
    const WGPUExtent3D extent{atlas.width, atlas.height, 1};
    wgpuQueueWriteTexture(context.queue.get(), &destination, atlas.texture.data(),
                          std::size_t{atlas.width} * atlas.height, &layout, &extent);
  }
  data.view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(data.texture.get(), nullptr));
  auto sampler = font_sampler(*context.gpu);
  // Nothing has been registered yet, so the key stays uninstalled and a later call can try again.
  if (!sampler) return;
  data.sampler = std::move(*sampler);
  // Reads the atlas, so it must come before the atlas is moved into the tables at the end.
  const sdf_text::SdfUniforms uniforms = sdf_text::uniforms_for(atlas);
  data.uniforms = gpu_objects::create_buffer_init(context.device, context.queue, face_label("sdf-uniform-buffer", key),
                                                  WGPUBufferUsage_Uniform,
                                                  std::as_bytes(std::span(&uniforms, 1)));
  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].buffer = data.uniforms.get();
  entries[0].size = sizeof(sdf_text::SdfUniforms);
  entries[1].binding = 1;
  entries[1].textureView = data.view.get();
  entries[2].binding = 2;
  entries[2].sampler = data.sampler.get();
  data.bind_group = gpu_objects::create_bind_group(context.device, face_label("sdf-bind-group", key), face_layout_,
                                                   entries);
  // Has the same capacity that sdf_text::install_face records for a new face. If the two differed,
  // the tables could treat vertices as fitting a buffer that is too small.
  data.glyph_list = gpu_objects::create_buffer(context.device, face_label("sdf-vertex-buffer", key), kVertexUsage,
                                           std::uint64_t{sdf_text::kMinVertexCapacity} * sizeof(sdf_text::SdfVertex));
  gpu_faces_.insert_or_assign(key, std::move(data));
  sdf_text::install_face(tables_, key, std::move(atlas));
}

// Rebuilds the vertices on the CPU, then writes them to the face buffers. The device's buffer size
// limit becomes a limit on vertices, and glyphs beyond it are left out instead of asking for a
// buffer the device would refuse.
void SdfTextRenderer::sync(const GpuContext& context) {
  const std::uint64_t max_bytes = context.limits.max_buffer_size;
  const auto grown = sdf_text::sync(
      tables_, font_config::default_font_id(),
      text_tables::buffer_room(max_bytes, sizeof(sdf_text::SdfVertex), sdf_text::kVerticesPerGlyph));
  // A change after which no run is cut any more is not logged.
  if (tables_.cut_changed && !tables_.cut_runs().empty())
    text_tables::warn_cut_runs("varkel_plugin_text_element::sdf_renderer", "sdf-vertex-buffer", max_bytes,
                               tables_.cut_runs());
  // The callback makes a buffer for the requested number of vertices. Replacing a vertex buffer
  // leaves the face's bind group valid, because that group holds only the uniforms, the view and
  // the sampler.
  glyph_pass::write_faces<&sdf_text::Face::vertices>(
      context, tables_, gpu_faces_, grown, [&](const FontKey&, std::uint32_t capacity) {
        return gpu_objects::create_buffer(context.device, "sdf-vertex-buffer", kVertexUsage,
                                          std::uint64_t{capacity} * sizeof(sdf_text::SdfVertex));
      });
}

// The flag is cleared only here, after the table has been handed over, so sync alone does not mark
// the transforms as sent.
void SdfTextRenderer::upload_transforms(const GpuContext& context) {
  transforms_.upload(context, tables_.slots().table());
  tables_.transforms_changed = false;
}

// Returns 0 without recording any glyph draw when the pipeline cannot be bound.
std::uint32_t SdfTextRenderer::draw_all(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                        Stencil stencil) const {
  if (!pipelines_.bind(pass, camera, transforms_, stencil)) return 0;
  return glyph_pass::draw_all<&sdf_text::Face::vertices>(tables_, gpu_faces_, face_draw(pass));
}

// Like draw_all, but limited to the given entities, so a caller can draw some of the runs under a
// stencil mode of its own.
std::uint32_t SdfTextRenderer::draw_runs(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                         std::span<const std::uint64_t> entities, Stencil stencil) const {
  if (!pipelines_.bind(pass, camera, transforms_, stencil)) return 0;
  return glyph_pass::draw_runs(tables_, gpu_faces_, entities, face_draw(pass));
}

}  // namespace varkel_plugin_text_element::sdf_renderer
