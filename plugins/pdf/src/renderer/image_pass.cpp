/*
 * Turns decoded images into mipmapped textures and draws them as single textured quads, and
 * computes the pixel rectangles that limit drawing to a page. make_texture uploads the chain from
 * mip_levels, make_image_view ties a texture view to a quad with its own uniform buffer, set_world
 * rewrites that buffer with the world transform and clip, and render draws the quad. The layout,
 * sampler and pipeline made in create are shared by the images. The scissor functions are
 * independent of the renderer and yield nullopt for an empty area.
 */
#include <varkel_plugin_pdf/renderer/image_pass.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

#include <varkel_plugin_pdf/renderer/affine.hpp>
#include <varkel_renderer/gpu_objects.hpp>

#include "image_shader.wgsl.hpp"
#include "page_pipeline.hpp"

namespace varkel_plugin_pdf::renderer::image_pass {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
using varkel_renderer::gpu::GpuContext;
using varkel_utils::image::RgbaImage;

// Scales colour by alpha with truncation, so 200 at alpha 128 becomes 100, and leaves alpha itself
// alone. The loop bound skips an incomplete pixel at the end.
RgbaImage premultiplied(RgbaImage image) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const unsigned alpha = image.pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c) image.pixels[i + c] = static_cast<std::uint8_t>(image.pixels[i + c] * alpha / 255);
  }
  return image;
}

// Averages 2x2 blocks into a level of half the size, rounded down but at least 1. A 5x3 level
// gives 2x1, read from columns 0 to 3 and rows 0 to 1.
RgbaImage half_of(const RgbaImage& level) {
  RgbaImage next{std::max(level.width / 2, 1U), std::max(level.height / 2, 1U), {}};
  next.pixels.resize(std::size_t{next.width} * next.height * 4);
  const auto at = [&](std::uint32_t x, std::uint32_t y, std::size_t c) -> unsigned {
    // The clamp matters once a side has shrunk to 1: the second sample of the pair then repeats
    // the first instead of reading past the row or the buffer.
    return level.pixels[(std::size_t{std::min(y, level.height - 1)} * level.width + std::min(x, level.width - 1)) * 4 + c];
  };
  for (std::uint32_t y = 0; y < next.height; ++y) {
    for (std::uint32_t x = 0; x < next.width; ++x) {
      for (std::size_t c = 0; c < 4; ++c) {
        const unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                             at(2 * x + 1, 2 * y + 1, c);
        next.pixels[(std::size_t{y} * next.width + x) * 4 + c] = static_cast<std::uint8_t>(sum / 4);
      }
    }
  }
  return next;
}

// A finite non-negative pixel coordinate, or 0.
float non_negative(float v) { return std::isnan(v) || v < 0.0F ? 0.0F : v; }

}  // namespace

// Returns the whole chain, largest level first, and never an empty vector, so callers may use
// front() freely. The pixels come out premultiplied.
std::vector<RgbaImage> mip_levels(const RgbaImage& image, std::uint32_t max_side) {
  RgbaImage base = image;
  // An image with a zero side or a pixel buffer of the wrong length becomes a transparent one of
  // the same size, with zero sides raised to 1. The later steps rely on width * height * 4 bytes
  // being present.
  if (base.width == 0 || base.height == 0 || base.pixels.size() != std::size_t{base.width} * base.height * 4) {
    base = {std::max(base.width, 1U), std::max(base.height, 1U), {}};
    base.pixels.assign(std::size_t{base.width} * base.height * 4, 0);
  }
  base = varkel_utils::image::fit_within(std::move(base), std::max(max_side, 1U));
  // The bit width of the longer side counts the halvings down to 1, plus the base: for 5x3 it is
  // 3, giving 5x3, 2x1 and 1x1. It must follow fit_within, which may change the size.
  const auto count = static_cast<std::uint32_t>(std::bit_width(std::max(base.width, base.height)));
  std::vector<RgbaImage> levels;
  levels.reserve(count);
  // Premultiplying has to come before halving; otherwise the hidden colour of transparent pixels
  // would bleed into the averages of the smaller levels.
  levels.push_back(premultiplied(std::move(base)));
  while (levels.size() < count) levels.push_back(half_of(levels.back()));
  return levels;
}

// Finds the screen bounding box of a world rectangle in physical pixels, cut to the viewport. All
// four corners are projected, so the box still holds when the camera mapping turns or flips the
// axes.
std::optional<Scissor> world_rect_to_scissor(const varkel_renderer::camera::Camera& camera, const WorldRect& rect,
                                             std::uint32_t viewport_width, std::uint32_t viewport_height, float scale) {
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& [x, y] : {std::array{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}) {
    const auto p = camera.world_to_screen({x, y});
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  const auto clamp_to = [](float v, std::uint32_t limit) {
    // The clamp precedes the cast because converting a negative or too large float to an unsigned
    // integer is undefined. NaN becomes 0.
    return static_cast<std::uint32_t>(std::min(non_negative(v), static_cast<float>(limit)));
  };
  // Rounding goes outwards so that partly covered pixels stay inside: at scale 2, a span from 10.2
  // to 30.1 becomes 20.4 to 60.2, hence x0 = 20, x1 = 61 and a width of 41.
  const std::uint32_t x0 = clamp_to(std::floor(min_x * scale), viewport_width);
  const std::uint32_t y0 = clamp_to(std::floor(min_y * scale), viewport_height);
  const std::uint32_t x1 = clamp_to(std::ceil(max_x * scale), viewport_width);
  const std::uint32_t y1 = clamp_to(std::ceil(max_y * scale), viewport_height);
  // A rectangle wholly off one side has both edges clamped to the same limit and ends here. The
  // test also keeps the unsigned subtractions below from wrapping.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Scissor{x0, y0, x1 - x0, y1 - y0};
}

// Reads view_box as origin plus width and height, not as two corners. It takes a bounding box in
// world space and world_rect_to_scissor takes another on screen, so for a rotated page the result
// can be larger than the page itself.
std::optional<Scissor> page_world_scissor(const document::Affine32& page_to_world, const std::array<float, 4>& view_box,
                                          const varkel_renderer::camera::Camera& camera, std::uint32_t viewport_width,
                                          std::uint32_t viewport_height, float scale) {
  const auto [x, y, w, h] = view_box;
  WorldRect bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const affine::Point corner : {affine::Point{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}) {
    const auto p = affine::apply_affine_pt(page_to_world, corner);
    bounds = {std::min(bounds[0], p[0]), std::min(bounds[1], p[1]), std::max(bounds[2], p[0]),
              std::max(bounds[3], p[1])};
  }
  return world_rect_to_scissor(camera, bounds, viewport_width, viewport_height, scale);
}

// Edges that merely touch do not overlap: x ranges 0 to 10 and 10 to 20 give x0 = x1 = 10, hence
// nullopt. The sums are 32-bit; scissors from world_rect_to_scissor end within the viewport, so
// theirs cannot wrap.
std::optional<Scissor> intersect(const Scissor& a, const Scissor& b) {
  const std::uint32_t x0 = std::max(a.x, b.x);
  const std::uint32_t y0 = std::max(a.y, b.y);
  const std::uint32_t x1 = std::min(a.x + a.width, b.x + b.width);
  const std::uint32_t y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Scissor{x0, y0, x1 - x0, y1 - y0};
}

std::expected<PdfImageRenderer, varkel_gpu::GpuError> PdfImageRenderer::create(
    const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  PdfImageRenderer renderer;
  // The binding numbers must match group 1 in the shader and the entries filled in by
  // make_image_view.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      gpu_objects::texture_entry(1, WGPUShaderStage_Fragment),
      gpu_objects::sampler_entry(2, WGPUShaderStage_Fragment),
  };
  renderer.layout_ = gpu_objects::create_bind_group_layout(context.device, "pdf-image-bind-group-layout", entries);
  const WGPUSamplerDescriptor sampler{
      .nextInChain = nullptr,
      .label = varkel_gpu::string_view("pdf-image-sampler"),
      .addressModeU = WGPUAddressMode_ClampToEdge,
      .addressModeV = WGPUAddressMode_ClampToEdge,
      .addressModeW = WGPUAddressMode_ClampToEdge,
      .magFilter = WGPUFilterMode_Linear,
      .minFilter = WGPUFilterMode_Linear,
      .mipmapFilter = WGPUMipmapFilterMode_Linear,
      .lodMinClamp = 0.0F,
      .lodMaxClamp = 32.0F,
      .compare = WGPUCompareFunction_Undefined,
      .maxAnisotropy = 1,
  };
  renderer.sampler_ = varkel_gpu::Sampler::adopt(wgpuDeviceCreateSampler(context.device.get(), &sampler));
  // Location 0 stays in use, so that no WebGL2 implementation emulates the draw on the processor.
  const std::array<float, 6> zeros{};
  // The shader adds this attribute to corner.x, so the values must be zero or the quad would
  // shift. One float for each of the six vertices makes 24 bytes, the size render binds.
  renderer.compat_vertices_ = gpu_objects::create_buffer_init(context.device, context.queue,
                                                              "pdf-image-webgl2-compat-vertex-buffer",
                                                              WGPUBufferUsage_Vertex, std::as_bytes(std::span(zeros)));
  const WGPUVertexAttribute attribute{nullptr, WGPUVertexFormat_Float32, 0, 0};
  const WGPUVertexBufferLayout buffer{nullptr, WGPUVertexStepMode_Vertex, 4, 1, &attribute};
  auto made = page_pipeline::create(context, "image", wgsl::kShader, camera_layout, renderer.layout_, buffer);
  if (!made) return std::unexpected(made.error());
  renderer.pipeline_ = std::move(*made);
  return renderer;
}

PageTexture PdfImageRenderer::make_texture(const GpuContext& context, const RgbaImage& image) const {
  // A reported limit of 0 counts as unknown and falls back to 8192.
  const std::uint32_t max_side = context.limits.max_texture_dimension_2d != 0 ? context.limits.max_texture_dimension_2d
                                                                              : 8192;
  const std::vector<RgbaImage> levels = mip_levels(image, max_side);
  const WGPUTextureDescriptor descriptor{
      .nextInChain = nullptr,
      .label = varkel_gpu::string_view("pdf-image-texture"),
      .usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding,
      .dimension = WGPUTextureDimension_2D,
      .size = {levels.front().width, levels.front().height, 1},
      .format = WGPUTextureFormat_RGBA8Unorm,
      .mipLevelCount = static_cast<std::uint32_t>(levels.size()),
      .sampleCount = 1,
      .viewFormatCount = 0,
      .viewFormats = nullptr,
  };
  const auto texture = varkel_gpu::Texture::adopt(wgpuDeviceCreateTexture(context.device.get(), &descriptor));
  PageTexture made;
  for (std::uint32_t index = 0; index < levels.size(); ++index) {
    const RgbaImage& level = levels[index];
    const WGPUTexelCopyTextureInfo destination{texture.get(), index, {0, 0, 0}, WGPUTextureAspect_All};
    // Rows are tightly packed; queue writes do not need the 256-byte row alignment that
    // buffer-to-texture copies do.
    const WGPUTexelCopyBufferLayout layout{0, level.width * 4, level.height};
    const WGPUExtent3D extent{level.width, level.height, 1};
    wgpuQueueWriteTexture(context.queue.get(), &destination, level.pixels.data(), level.pixels.size(), &layout, &extent);
    // Sums the whole chain: a 4x4 image counts 64 + 16 + 4 = 84 bytes.
    made.bytes += level.pixels.size();
  }
  made.view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  return made;
}

// Uploads the local transform as a starting value and stores local, quad_size and clip in the
// result. The clip is not written to the uniform here; clipping reaches the shader through
// set_world.
PageImage PdfImageRenderer::make_image_view(const GpuContext& context, const varkel_gpu::TextureView& view,
                                            const document::Affine32& local, std::array<float, 2> quad_size,
                                            const std::optional<document::ClipQuad>& clip) const {
  PageImage image;
  image.local = local;
  image.quad_size = quad_size;
  image.clip = clip;
  ImageUniform uniform;
  uniform.affine_ab = {local[0], local[1]};
  uniform.affine_cd = {local[2], local[3]};
  uniform.affine_t = {local[4], local[5]};
  uniform.quad_size = quad_size;
  image.uniform = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-image-uniform",
                                                  WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                  std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry entries[3]{};
  entries[0].binding = 0;
  entries[0].buffer = image.uniform.get();
  entries[0].size = sizeof(ImageUniform);
  entries[1].binding = 1;
  entries[1].textureView = view.get();
  entries[2].binding = 2;
  entries[2].sampler = sampler_.get();
  image.bind_group = gpu_objects::create_bind_group(context.device, "pdf-image-bind-group", layout_, entries);
  return image;
}

void PdfImageRenderer::set_world(const GpuContext& context, const PageImage& image, const document::Affine32& world,
                                 const std::optional<WorldClip>& clip) {
  ImageUniform uniform;
  uniform.affine_ab = {world[0], world[1]};
  uniform.affine_cd = {world[2], world[3]};
  uniform.affine_t = {world[4], world[5]};
  uniform.quad_size = image.quad_size;
  // Without a clip the four clip fields keep their ImageUniform defaults. As the whole record is
  // written each time, a clip from an earlier call does not linger.
  if (clip) {
    uniform.clip_o = clip->origin;
    uniform.clip_e1 = clip->e1;
    uniform.clip_e2 = clip->e2;
    uniform.clip_on = 1.0F;
  }
  wgpuQueueWriteBuffer(context.queue.get(), image.uniform.get(), 0, &uniform, sizeof uniform);
}

void PdfImageRenderer::render(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                              const PageImage& image) const {
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 1, image.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, compat_vertices_.get(), 0, 24);
  wgpuRenderPassEncoderDraw(pass, 6, 1, 0, 0);
}

}  // namespace varkel_plugin_pdf::renderer::image_pass
