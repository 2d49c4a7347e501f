/*
 * Paints a page's text into a texture with one texel per view pixel, so that later frames can show
 * it as a single quad. `needed_pixels` works out which pixels the text may cover, `reuse` tells
 * whether an earlier picture still covers them after a move, and `Painter::paint` makes a new one
 * when it does not. The same rectangle from `needed_pixels` feeds both. A `Picture` records the
 * camera, scale and page transform it was painted with, because `reuse` judges by them.
 */
#include <varkel_plugin_pdf/renderer/text_picture.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_pdf/renderer/affine.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_plugin_pdf::renderer::text_picture {
namespace {

using varkel_renderer::camera::Camera;
using varkel_renderer::gpu::GpuContext;

// A page's movement on screen counts as whole pixels within this much.
constexpr float kWholePixel = 1e-3F;

// Where a world point stands in the view, in physical pixels.
std::array<float, 2> pixel_of(const Camera& camera, float scale, float x, float y) {
  const auto p = camera.world_to_screen({x, y});
  return {p.x * scale, p.y * scale};
}

// The world point at a physical pixel of the view.
std::array<float, 2> world_of(const Camera& camera, float scale, float x, float y) {
  const auto p = camera.screen_to_world({x / scale, y / scale});
  return {p.x, p.y};
}

// Shared edges count as inside. Positions may be negative, as the rectangle can start in the
// margin left of or above the view.
bool contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The multisampled texture and the picture both come from here because a resolve needs the two to
// agree in size and format.
varkel_gpu::Texture colour_texture(const GpuContext& context, const PixelRect& pixels, std::uint32_t samples,
                                   WGPUTextureUsage usage) {
  return varkel_gpu::create_texture_2d(context.device, {.label = "pdf-text-picture",
                                                        .width = pixels.width,
                                                        .height = pixels.height,
                                                        .format = context.config.format,
                                                        .usage = usage,
                                                        .sample_count = samples});
}

}  // namespace

// Returns the page's bounding box in physical pixels, rounded outwards and cut to the view plus
// `kMargin` on each side. A page spanning 10.4 to 99.2 across a wider view gives x 10 and width
// 90. Nothing comes back when the page lies beyond the margin or a side would exceed `max_side`.
std::optional<PixelRect> needed_pixels(const document::Affine32& page_to_world, const std::array<float, 4>& view_box,
                                       const View& view, std::uint32_t max_side) {
  const auto [x, y, w, h] = view_box;
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  // All four corners are needed, since under rotation any of them may be the outermost.
  for (const affine::Point corner : {affine::Point{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}) {
    const auto world = affine::apply_affine_pt(page_to_world, corner);
    const auto p = pixel_of(view.camera, view.scale, world[0], world[1]);
    min_x = std::min(min_x, p[0]);
    min_y = std::min(min_y, p[1]);
    max_x = std::max(max_x, p[0]);
    max_y = std::max(max_y, p[1]);
  }
  const float margin = static_cast<float>(kMargin);
  const float x0 = std::max(std::floor(min_x), -margin);
  const float y0 = std::max(std::floor(min_y), -margin);
  const float x1 = std::min(std::ceil(max_x), static_cast<float>(view.width) + margin);
  const float y1 = std::min(std::ceil(max_y), static_cast<float>(view.height) + margin);
  // Not a number fails every comparison: no picture.
  if (!(x1 > x0 && y1 > y0) || !(x1 - x0 <= static_cast<float>(max_side) && y1 - y0 <= static_cast<float>(max_side))) {
    return std::nullopt;
  }
  // The checks above leave finite, positive sizes, so these conversions cannot overflow or go
  // negative.
  return PixelRect{static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0), static_cast<std::uint32_t>(x1 - x0),
                   static_cast<std::uint32_t>(y1 - y0)};
}

// Returns the world transform the picture's quad should now have, or nothing if it must be painted
// again. Zoom, scale and the page's linear part must match exactly, because any change there
// alters the shape or size of the glyphs in pixels. The picture itself is not modified; the caller
// stores and uploads the result.
std::optional<document::Affine32> reuse(const Picture& picture, const document::Affine32& page_to_world,
                                        const PixelRect& needed, const View& view) {
  if (view.camera.zoom != picture.camera.zoom || view.scale != picture.scale ||
      !std::equal(page_to_world.begin(), page_to_world.begin() + 4, picture.page_to_world.begin())) {
    return std::nullopt;
  }
  // The translation is where page point (0, 0) lands, so comparing it on screen then and now
  // catches both a camera pan and a page that was moved.
  const auto then = pixel_of(picture.camera, picture.scale, picture.page_to_world[4], picture.page_to_world[5]);
  const auto now = pixel_of(view.camera, view.scale, page_to_world[4], page_to_world[5]);
  const float dx = now[0] - then[0];
  const float dy = now[1] - then[1];
  const float whole_x = std::round(dx);
  const float whole_y = std::round(dy);
  // Texels must still fall on pixels, or the text would be resampled and blur. A shift of 12.0004
  // counts as 12, while 12.3 is refused. Written as a negated test, it refuses not-a-number too.
  if (!(std::abs(dx - whole_x) <= kWholePixel && std::abs(dy - whole_y) <= kWholePixel)) return std::nullopt;
  PixelRect moved = picture.pixels;
  moved.x += static_cast<std::int64_t>(whole_x);
  moved.y += static_cast<std::int64_t>(whole_y);
  // A picture of the whole page can go on covering it as it moves; one cut off at the margin fails
  // once the move brings in pixels it never held.
  if (!contains(moved, needed)) return std::nullopt;
  document::Affine32 world = picture.world;
  // Only the page's own movement shifts the quad. If just the camera panned, both differences are
  // zero and the transform is unchanged.
  world[4] += page_to_world[4] - picture.page_to_world[4];
  world[5] += page_to_world[5] - picture.page_to_world[5];
  return world;
}

// Gives the painter a camera of its own, so that painting does not disturb the view's. The buffer
// starts with a default uniform and needs `CopyDst` because `paint` rewrites it each time.
Painter Painter::create(const GpuContext& context, const varkel_gpu::BindGroupLayout& camera_layout) {
  namespace gpu_objects = varkel_renderer::gpu_objects;
  Painter painter;
  // The device's limit on texture sides; `show_text` passes it to `needed_pixels` so that `paint`
  // is never asked for a larger texture.
  painter.max_side_ = varkel_gpu::query_limits(context.device).max_texture_dimension_2d;
  const varkel_renderer::camera::CameraUniform uniform{};
  painter.camera_buffer_ = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-text-picture-camera",
                                                           WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                           std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = painter.camera_buffer_.get();
  binding.size = sizeof uniform;
  painter.camera_ =
      gpu_objects::create_bind_group(context.device, "pdf-text-picture-camera-group", camera_layout, {&binding, 1});
  return painter;
}

// Records and submits its own command buffer, so it runs outside any pass the caller has open.
// `needed` must come from `needed_pixels` for this same view, which keeps its sides above zero and
// within the limit.
Picture Painter::paint(const GpuContext& context, const vector::PdfVectorRenderer& glyphs,
                       const vector::PageVectorGpu& page, const image_pass::PdfImageRenderer& images,
                       const document::Affine32& page_to_world, const PixelRect& needed, const View& view) const {
  Picture picture;
  picture.pixels = needed;
  picture.camera = view.camera;
  picture.scale = view.scale;
  picture.page_to_world = page_to_world;
  const auto x0 = static_cast<float>(needed.x);
  const auto y0 = static_cast<float>(needed.y);
  const auto top_left = world_of(view.camera, view.scale, x0, y0);
  const auto bottom_right =
      world_of(view.camera, view.scale, x0 + static_cast<float>(needed.width), y0 + static_cast<float>(needed.height));
  // Maps the unit square onto the world rectangle behind these pixels: corners (10, 20) and (110,
  // 70) give {100, 0, 0, 50, 10, 20}. The page's rotation needs no place here, as it is already in
  // the painted pixels.
  picture.world = {bottom_right[0] - top_left[0], 0, 0, bottom_right[1] - top_left[1], top_left[0], top_left[1]};

  // The view's camera over just these pixels: the picture's texels are the view's pixels.
  const Camera camera{static_cast<float>(needed.width) / view.scale, static_cast<float>(needed.height) / view.scale,
                      (top_left[0] + bottom_right[0]) / 2.0F, (top_left[1] + bottom_right[1]) / 2.0F,
                      view.camera.zoom};
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera(camera);
  // A queued write takes effect before command buffers submitted after it. As each paint submits
  // before returning, one buffer can serve several paints in a row.
  wgpuQueueWriteBuffer(context.queue.get(), camera_buffer_.get(), 0, &uniform, sizeof uniform);

  // A sample count of zero is treated as one, meaning no multisampling.
  const std::uint32_t samples = std::max(context.sample_count, 1U);
  picture.texture = colour_texture(context, needed, 1,
                                   WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  const auto view_of = [](const varkel_gpu::Texture& texture) {
    return varkel_gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  };
  const varkel_gpu::TextureView picture_view = view_of(picture.texture);
  // With multisampling the glyphs are drawn into samples of their own, resolved into the picture.
  varkel_gpu::Texture multisampled;
  varkel_gpu::TextureView multisampled_view;
  if (samples > 1) {
    multisampled = colour_texture(context, needed, samples, WGPUTextureUsage_RenderAttachment);
    multisampled_view = view_of(multisampled);
  }
  // Attachments of one pass must share size and sample count, so the depth buffer is made to match
  // the picture and not the view.
  const auto depth =
      varkel_renderer::backend::WgpuBackend::create_depth_with_size(context.device, samples, needed.width, needed.height);

  const WGPUCommandEncoderDescriptor encoder_descriptor{nullptr, varkel_gpu::string_view("pdf-text-picture")};
  const auto encoder =
      varkel_gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(context.device.get(), &encoder_descriptor));
  // Cleared to full transparency, so that what lies under the quad shows wherever no glyph was
  // drawn.
  const WGPURenderPassColorAttachment colour{
      .nextInChain = nullptr,
      .view = samples > 1 ? multisampled_view.get() : picture_view.get(),
      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
      .resolveTarget = samples > 1 ? picture_view.get() : nullptr,
      .loadOp = WGPULoadOp_Clear,
      .storeOp = WGPUStoreOp_Store,
      .clearValue = {0.0, 0.0, 0.0, 0.0},
  };
  const WGPURenderPassDepthStencilAttachment depth_attachment{
      .nextInChain = nullptr,
      .view = depth.view.get(),
      .depthLoadOp = WGPULoadOp_Clear,
      .depthStoreOp = WGPUStoreOp_Store,
      .depthClearValue = 1.0F,
      .depthReadOnly = 0,
      .stencilLoadOp = WGPULoadOp_Clear,
      .stencilStoreOp = WGPUStoreOp_Store,
      .stencilClearValue = 0,
      .stencilReadOnly = 0,
  };
  const WGPURenderPassDescriptor descriptor{
      .nextInChain = nullptr,
      .label = varkel_gpu::string_view("pdf-text-picture-pass"),
      .colorAttachmentCount = 1,
      .colorAttachments = &colour,
      .depthStencilAttachment = &depth_attachment,
      .occlusionQuerySet = nullptr,
      .timestampWrites = nullptr,
  };
  {
    const auto pass =
        varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    (void)glyphs.draw(page, camera_, pass.get());
    // The pass has to end before the encoder can be finished.
    wgpuRenderPassEncoderEnd(pass.get());
  }
  const auto commands = varkel_gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(context.queue.get(), 1, &raw);

  picture.quad = images.make_image_view(context, picture_view, picture.world, {1, 1}, std::nullopt);
  // Four bytes per pixel plus the quad's uniform: 100 by 50 pixels count 20000 and the uniform.
  // The multisampled and depth textures are released on return and so are not counted.
  picture.bytes = std::uint64_t{needed.width} * needed.height * 4 + sizeof(image_pass::ImageUniform);
  return picture;
}

}  // namespace varkel_plugin_pdf::renderer::text_picture
