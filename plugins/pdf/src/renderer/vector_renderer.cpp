/*
 * Draws a page's glyphs as instanced quads whose fragments read outlines from GPU tables. One
 * renderer holds the pipeline and can serve many pages; build_page turns a document into that
 * page's tables, uniforms, bind group and an instance buffer, and upload_instances then fills the
 * buffer with world-space records. A page whose count is 0 is not drawn, so upload_instances has
 * to run before draw has an effect. The choice between storage buffers and data textures is made
 * once in create and kept in data_textures_, because the shader text, the bind group layout and
 * the uploaded tables must all agree on it.
 */
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>

#include <algorithm>

#include <varkel_base/log.hpp>
#include <varkel_plugin_pdf/document/transform.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>

#include "vector_shader.wgsl.hpp"

namespace varkel_plugin_pdf::renderer::vector {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace data_texture = varkel_renderer::data_texture;
namespace instanced_quads = varkel_renderer::instanced_quads;
using instanced_quads::buffer_entry;
using instanced_quads::view_entry;
using varkel_renderer::gpu::GpuContext;

// Both the vertex layout's stride and the factor for every instance byte count here, so a change
// to GlyphInstance moves them together; the attribute offsets in create are literals and must be
// changed by hand.
constexpr std::uint64_t kInstanceStride = sizeof(GlyphInstance);
// CopyDst is what allows wgpuQueueWriteBuffer to fill the buffer in upload_instances.
constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;

// Lets world_instances do both of its multiplications in the transform module's own type and go
// back to 32-bit floats once, at the end.
document::transform::Affine widen(const document::Affine32& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Uploads the glyph, curve and grid info tables in the form data_textures selects, and the cell
// grid as a texture in either case. The first table that fails ends the upload and its error is
// returned, so a caller gets either a filled atlas or none.
std::expected<PdfVectorAtlas, varkel_gpu::GpuError> upload_atlas(const GpuContext& context, const AtlasTables& tables,
                                                                 bool data_textures) {
  PdfVectorAtlas atlas;
  atlas.glyph_count = static_cast<std::uint32_t>(tables.glyphs.size());
  atlas.left_out = tables.left_out;
  // sizeof does not evaluate its operand, so naming element 0 is valid even when the vector is
  // empty; the size is then 0.
  atlas.grid_bytes = tables.grid_texels.size() * sizeof(tables.grid_texels[0]);
  // The quads are kept on the CPU side too, since upload_instances needs them each time it places
  // instances.
  atlas.quads = tables.quads;
  // One texel holds one record: the shader's Glyph is four 32-bit signed integers, hence
  // RGBA32Sint. The curve table below likewise has one control point per RG32Float texel, and the
  // grid infos four unsigned integers per RGBA32Uint texel.
  auto glyphs = instanced_quads::upload_table<GlyphRecord>(context, data_textures, "pdf-vector-glyphs", tables.glyphs,
                                                            WGPUTextureFormat_RGBA32Sint);
  if (!glyphs) return std::unexpected(glyphs.error());
  auto curves = instanced_quads::upload_table<vector_grid::Point>(context, data_textures, "pdf-vector-curves",
                                                                  tables.curves, WGPUTextureFormat_RG32Float);
  if (!curves) return std::unexpected(curves.error());
  auto infos = instanced_quads::upload_table<GridInfo>(context, data_textures, "pdf-vector-gridinfos", tables.grid_infos,
                                                       WGPUTextureFormat_RGBA32Uint);
  if (!infos) return std::unexpected(infos.error());
  atlas.glyphs = std::move(*glyphs);
  atlas.curves = std::move(*curves);
  atlas.grid_infos = std::move(*infos);
  atlas.grid = varkel_gpu::create_texture_2d(context.device,
                                             {.label = "pdf-vector-gridtex",
                                              .width = tables.grid_width,
                                              .height = tables.grid_height,
                                              .format = WGPUTextureFormat_RGBA16Uint,
                                              .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
                                              .sample_count = 1});
  const WGPUTexelCopyTextureInfo destination{atlas.grid.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
  // An RGBA16Uint texel is four channels of 2 bytes, so a row takes width * 8 bytes: a grid 1024
  // texels wide has rows of 8192. Rows follow each other without padding, since queue writes,
  // unlike buffer-to-texture copies, do not require rows aligned to 256 bytes.
  const WGPUTexelCopyBufferLayout layout{0, tables.grid_width * 8, tables.grid_height};
  const WGPUExtent3D extent{tables.grid_width, tables.grid_height, 1};
  const auto bytes = std::as_bytes(std::span(tables.grid_texels));
  wgpuQueueWriteTexture(context.queue.get(), &destination, bytes.data(), bytes.size(), &layout, &extent);
  // A null descriptor asks for the default view, which covers the whole texture in its own format.
  atlas.grid_view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(atlas.grid.get(), nullptr));
  return atlas;
}

}  // namespace

// Gives the capacity to use for n records: unchanged while they fit, otherwise twice the need, but
// at least the initial capacity. With capacity 1000, n = 1000 keeps 1000, while n = 1500 gives
// 3000 or the initial capacity if that is larger. The slack spares a new buffer when the next
// upload is a little longer, and the result is never below the old capacity, so buffers do not
// shrink.
std::uint32_t grown_capacity(std::uint32_t capacity, std::size_t n) {
  if (n <= capacity) return capacity;
  return static_cast<std::uint32_t>(std::max<std::size_t>(2 * n, kInitialInstanceCapacity));
}

// Builds the vertex records in the order of the instances, which is also the order they are drawn
// in. The result can be shorter than the input, so callers must take counts from it and not from
// the instances.
std::vector<GlyphInstance> world_instances(const document::Affine32& page_to_world,
                                           std::span<const document::DocInstance> instances,
                                           std::span<const document::Affine32> quads) {
  namespace transform = document::transform;
  const transform::Affine page = widen(page_to_world);
  std::vector<GlyphInstance> out;
  out.reserve(instances.size());
  for (const document::DocInstance& instance : instances) {
    // An index without a quad has no glyph in the atlas either, and would read past the end of
    // quads.
    if (instance.glyph >= quads.size()) continue;
    // The quad's matrix comes last in the product, so it acts on the unit square first, then the
    // instance places it on the page and the page in the world. The fragment stage maps quad
    // coordinate p to p * 1.2 - 0.1 within the glyph's box, so 0 to 1 spans -0.1 to 1.1: the quad
    // has to include that margin of a tenth on each side.
    const transform::Affine world =
        transform::affine_multiply(transform::affine_multiply(page, widen(instance.affine)), widen(quads[instance.glyph]));
    const document::Affine32 m = transform::to_affine32(world);
    // The first pair is where the unit quad's x edge goes, the second its y edge and the third its
    // origin corner, as vs_main combines them. The 0 after the glyph index fills the four bytes
    // before the colour, which no vertex attribute reads. Colour stays unmultiplied here; the
    // fragment stage multiplies it by alpha and coverage.
    out.push_back({{m[0], m[1]},
                   {m[2], m[3]},
                   {m[4], m[5]},
                   instance.glyph,
                   0,
                   {instance.color[0], instance.color[1], instance.color[2], instance.alpha}});
  }
  return out;
}

// Joins the camera declaration and the shader, then puts the bindings for the chosen table form
// where the marker stands. The marker has to occur in kShader exactly: otherwise find returns npos
// and replace throws std::out_of_range.
std::string vector_shader(bool data_textures) {
  std::string source = std::string(varkel_renderer::camera::kCameraUniformWgsl) + std::string(wgsl::kShader);
  // The texture bindings call data_coord, which they do not declare, so the prelude goes with
  // them; the storage bindings index their arrays directly and need no helper.
  const std::string bindings = data_textures
                                   ? std::string(data_texture::kPrelude) + std::string(wgsl::kTextureBindings)
                                   : std::string(wgsl::kStorageBindings);
  source.replace(source.find(wgsl::kBindingsMarker), wgsl::kBindingsMarker.size(), bindings);
  return source;
}

// Builds the pipeline that all pages share. An error from the pipeline's creation is passed on and
// no renderer is returned.
std::expected<PdfVectorRenderer, varkel_gpu::GpuError> PdfVectorRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  PdfVectorRenderer renderer;
  renderer.data_textures_ = instanced_quads::data_textures(context);
  const bool textures = renderer.data_textures_;
  // Slots 0 to 4 are group 1 of the shader and must keep the order used for the bind group in
  // build_page. The glyph table is visible to the vertex stage as well because vs_main reads
  // line_like to thicken thin rules. The curves are declared unfilterable, as 32-bit float
  // textures are not filterable by default and the shader only uses textureLoad.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Fragment),
      instanced_quads::table_entry(1, textures, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment,
                                   WGPUTextureSampleType_Sint),
      instanced_quads::table_entry(2, textures, WGPUShaderStage_Fragment, WGPUTextureSampleType_UnfilterableFloat),
      instanced_quads::table_entry(3, textures, WGPUShaderStage_Fragment, WGPUTextureSampleType_Uint),
      // The grid is a texture on both back ends.
      instanced_quads::table_entry(4, true, WGPUShaderStage_Fragment, WGPUTextureSampleType_Uint),
  };
  // Offsets and shader locations 0 to 4 mirror GlyphInstance and InstanceInput: three pairs of
  // floats at 0, 8 and 16, the glyph index at 24, then a gap of four bytes before the colour at
  // 32. A field moved in one of the three places must be moved in all.
  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0},  {nullptr, WGPUVertexFormat_Float32x2, 8, 1},
      {nullptr, WGPUVertexFormat_Float32x2, 16, 2}, {nullptr, WGPUVertexFormat_Uint32, 24, 3},
      {nullptr, WGPUVertexFormat_Float32x4, 32, 4},
  };
  // The buffer advances once per instance; the quad's six corners come from vertex_index in
  // vs_main, so no buffer of corners is bound.
  const WGPUVertexBufferLayout buffers[] = {
      {nullptr, WGPUVertexStepMode_Instance, kInstanceStride, std::size(attributes), attributes},
  };
  auto quads = instanced_quads::InstancedQuads::create(context, camera_layout,
                                                       {.label = "pdf-vector-pipeline",
                                                        .layout_label = "pdf-vector-bgl",
                                                        .shader_label = "pdf-vector-shader",
                                                        .shader = vector_shader(textures),
                                                        .tables = entries,
                                                        .vertex_buffers = buffers});
  if (!quads) return std::unexpected(quads.error());
  renderer.quads_ = std::move(*quads);
  return renderer;
}

// Makes all GPU objects of one page, with an instance buffer of the page's starting capacity but
// no records in it. The outlines are uploaded here once; moving or recolouring instances later
// needs only upload_instances.
std::expected<PageVectorGpu, varkel_gpu::GpuError> PdfVectorRenderer::build_page(const GpuContext& context,
                                                                                 const document::SvgDocument& document,
                                                                                 std::uint64_t grid_bytes) const {
  // The grid is a single 2D texture, so the device's limit for that dimension bounds how tall the
  // tables may make it.
  const std::uint32_t max_height = varkel_gpu::query_limits(context.device).max_texture_dimension_2d;
  const AtlasTables tables = build_atlas_tables(document, max_height, grid_bytes);
  auto atlas = upload_atlas(context, tables, data_textures_);
  if (!atlas) return std::unexpected(atlas.error());
  PageVectorGpu page;
  page.atlas = std::move(*atlas);
  // No field is set, so the shader gets the record's default settings, as it does again in
  // upload_instances.
  const VectorUniforms uniforms;
  page.uniforms = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-vector-uniforms",
                                                  WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                  std::as_bytes(std::span(&uniforms, 1)));
  const PdfVectorAtlas& a = page.atlas;
  // Binding numbers follow the layout entries in create. The table entries are buffers or texture
  // views according to how upload_atlas stored them, which is why it was given the same flag as
  // the layout.
  const WGPUBindGroupEntry entries[] = {buffer_entry(0, page.uniforms, sizeof uniforms), a.glyphs.entry(1),
                                        a.curves.entry(2), a.grid_infos.entry(3), view_entry(4, a.grid_view)};
  // The instance buffer is not part of this group, being bound as a vertex buffer, so
  // upload_instances can replace it without building the group again.
  page.bind_group = gpu_objects::create_bind_group(context.device, "pdf-vector-bg", quads_.layout, entries);
  page.instances = gpu_objects::create_buffer(context.device, "pdf-vector-instances", kInstanceUsage,
                                              std::uint64_t{page.capacity} * kInstanceStride);
  // Counts the payload of the tables, the uniforms and the whole instance capacity, used or not.
  // upload_instances keeps the figure current by adding only the growth of the instance buffer.
  page.bytes = tables.glyphs.size() * sizeof(GlyphRecord) + tables.curves.size() * sizeof(vector_grid::Point) +
               tables.grid_infos.size() * sizeof(GridInfo) + tables.grid_texels.size() * sizeof(tables.grid_texels[0]) +
               sizeof uniforms + std::uint64_t{page.capacity} * kInstanceStride;
  return page;
}

// Replaces the page's whole set of instances. Every record is written again from offset 0, so a
// grown buffer needs nothing copied from the one it replaces.
void PdfVectorRenderer::upload_instances(const GpuContext& context, PageVectorGpu& page,
                                         const document::Affine32& page_to_world,
                                         std::span<const document::DocInstance> instances) const {
  const std::vector<GlyphInstance> records = world_instances(page_to_world, instances, page.atlas.quads);
  const std::uint32_t capacity = grown_capacity(page.capacity, records.size());
  if (capacity != page.capacity) {
    // Must come before page.capacity is overwritten, as it needs the old value. Growing from 1000
    // to 3000 adds 2000 strides; the subtraction cannot wrap because a capacity that differs is a
    // larger one.
    page.bytes += std::uint64_t{capacity - page.capacity} * kInstanceStride;
    page.capacity = capacity;
    page.instances = gpu_objects::create_buffer(context.device, "pdf-vector-instances", kInstanceUsage,
                                                std::uint64_t{capacity} * kInstanceStride);
  }
  // With no records there is nothing to write, and the count of 0 set below makes draw skip the
  // page. Old records stay in the buffer but are not read.
  if (!records.empty()) {
    wgpuQueueWriteBuffer(context.queue.get(), page.instances.get(), 0, records.data(),
                         records.size() * kInstanceStride);
  }
  // Counts the records and not the instances passed in, since those without a quad were dropped.
  page.count = static_cast<std::uint32_t>(records.size());
  const VectorUniforms uniforms;
  // Writes into the existing buffer, so the bind group that refers to it stays valid.
  wgpuQueueWriteBuffer(context.queue.get(), page.uniforms.get(), 0, &uniforms, sizeof uniforms);
}

// Records one instanced draw into the pass and returns true, or records nothing and returns false
// when there are no instances or when the pipeline, the camera group or the page's own group does
// not exist yet.
bool PdfVectorRenderer::draw(const PageVectorGpu& page, const varkel_gpu::BindGroup& camera,
                             WGPURenderPassEncoder pass) const {
  if (page.count == 0 || !quads_.pipeline || !camera || !page.bind_group) return false;
  // The range ends at the last record in use, not at the buffer's capacity: with 3 records it is 3
  // strides long, and slack after them is left out.
  const instanced_quads::VertexRange vertices[] = {{&page.instances, 0, std::uint64_t{page.count} * kInstanceStride}};
  quads_.draw(pass, camera, page.bind_group, vertices, page.count);
  return true;
}

}  // namespace varkel_plugin_pdf::renderer::vector
