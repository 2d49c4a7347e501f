/*
 * Takes a parsed document through the real renderers on the test GPU and hands back the pixels
 * with the number of draws, so tests can check what was shown and what was skipped. One GPU
 * context, with its back end and format set first, serves the renderers, the page content and the
 * frame. The page must be built and placed before its text picture is made, and the frame ended
 * before the target is read. Failures are recorded as expectations, and those that leave nothing
 * to draw with return an empty DrawnPage.
 */
#pragma once
// Draws a page as the plugin does (content built and placed, base layer, then text layer)
// into an offscreen target of the given size, the view box's origin at the top left at one
// pixel per unit, and reads it back.
#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_pdf/renderer/page_content.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace pdf_test {

// The draw count is the sum over both layers. It tells an image that was skipped from one merely
// hidden: a page with one visible image and one clipped away entirely counts 2, the background and
// the visible image.
struct DrawnPage {
  varkel_gpu::TexelImage image;
  std::uint32_t draws = 0;
  [[nodiscard]] std::array<float, 4> rgba(std::uint32_t x, std::uint32_t y) const {
    const auto t = image.texel(x, y);
    return {t[0] / 255.0F, t[1] / 255.0F, t[2] / 255.0F, t[3] / 255.0F};
  }
};

// Width and height are pixels and page units alike. A 40 × 40 page in the default 64 × 64 target
// leaves a margin in which tests can check that nothing was drawn.
struct PageDrawOptions {
  varkel_renderer::gpu::Backend back_end = varkel_renderer::gpu::Backend::WebGPU;
  std::uint32_t width = 64;
  std::uint32_t height = 64;
  bool skeleton = false;  // as the mode switch would set it
  bool text_picture = false;  // the text shown from its picture
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
};

inline DrawnPage draw_page_layers(const varkel_plugin_pdf::document::SvgDocument& document, const PageDrawOptions& options) {
  namespace gpu_objects = varkel_renderer::gpu_objects;
  namespace page_content = varkel_plugin_pdf::renderer::page_content;
  namespace pdf_renderer = varkel_plugin_pdf::renderer;
  using varkel_gpu::harness::test_gpu;
  auto context = varkel_renderer::gpu::GpuContext::for_board(test_gpu());
  context.backend = options.back_end;
  // The target texture below gets the same format, as WebGPU demands that a pipeline and its pass
  // agree on it. It is set before the renderers are created from this context.
  context.config.format = options.format;
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  const auto camera_layout = gpu_objects::create_bind_group_layout(context.device, "pdf-test-camera-layout", {&entry, 1});
  const float w = static_cast<float>(options.width);
  const float h = static_cast<float>(options.height);
  // Centred on half the size at zoom 1, the camera puts world (0, 0) at the top left pixel: a 64 ×
  // 64 target has its centre at (32, 32) and shows 0 to 64 each way.
  const varkel_renderer::camera::Camera camera{w, h, w / 2.0F, h / 2.0F, 1.0F};
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera(camera);
  const auto camera_buffer = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-test-camera",
                                                             WGPUBufferUsage_Uniform, std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = camera_buffer.get();
  binding.size = sizeof uniform;
  const auto camera_group = gpu_objects::create_bind_group(context.device, "pdf-test-camera-group", camera_layout, {&binding, 1});

  auto vector = pdf_renderer::vector::PdfVectorRenderer::create(context, camera_layout);
  auto image = pdf_renderer::image_pass::PdfImageRenderer::create(context, camera_layout);
  auto mesh = pdf_renderer::mesh_pass::PdfMeshRenderer::create(context, camera_layout);
  auto bars = pdf_renderer::bar_pass::PdfBarRenderer::create(context, camera_layout);
  // The function returns a value, so gtest's ASSERT macros cannot be used in it; a failure is
  // recorded and the return below keeps the null results from being dereferenced.
  EXPECT_TRUE(vector && image && mesh && bars);
  if (!vector || !image || !mesh || !bars) return {};
  const page_content::Renderers renderers{*vector, *image, *mesh, *bars};
  auto page = page_content::build(context, renderers, document);
  EXPECT_TRUE(page);
  if (!page) return {};
  const auto [vx, vy, vw, vh] = document.view_box;
  // The element is given the view box's own size, so the scale is 1: a box of 0 0 40 40 is centred
  // on (20, 20) and its page units fall on world units.
  page_content::place(context, renderers, *page,
                      page_content::page_to_world({vx + vw / 2.0F, vy + vh / 2.0F, 1, 1, 0, vw, vh}, document.view_box));
  page->skeleton = options.skeleton;
  const page_content::View view{camera, options.width, options.height, 1.0F};
  if (options.text_picture) {
    const auto painter = pdf_renderer::text_picture::Painter::create(context, camera_layout);
    // Demanding Drawn keeps a test of the picture from passing on text that was drawn directly
    // after all.
    EXPECT_EQ(page_content::show_text(context, renderers, painter, *page, view), page_content::TextPicture::Drawn);
  }

  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(context);
  const auto target = varkel_gpu::harness::make_texture(test_gpu(), options.width, options.height,
                                                        options.format,
                                                        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                                        "pdf-test-target");
  // The clear is transparent, so pixels beyond the page keep alpha 0 and differ from the page's
  // white background.
  auto frame = backend.begin_texture_frame_clear(target, options.width, options.height, {0, 0, 0, 0});
  EXPECT_TRUE(frame);
  if (!frame) return {};
  // Load keeps the clear the frame began with. The depth slice has to be the undefined value for a
  // 2D target.
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Load, WGPUStoreOp_Store, {}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load, WGPUStoreOp_Store,
                                                   0.0F, 0, WGPULoadOp_Load, WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("pdf-test-pass"), 1, &colour, &depth,
                                            nullptr, nullptr};
  const auto pass =
      varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor));
  DrawnPage drawn;
  drawn.draws = page_content::draw_base_layer(pass.get(), renderers, camera_group, *page, view) +
                page_content::draw_text_layer(pass.get(), renderers, camera_group, *page, view);
  // The pass must end before the frame does, since a command encoder cannot be finished while a
  // pass is open.
  wgpuRenderPassEncoderEnd(pass.get());
  backend.end_texture_frame(std::move(*frame));
  auto read = varkel_gpu::read_texture(test_gpu(), target);
  EXPECT_TRUE(read);
  if (read) drawn.image = std::move(*read);
  EXPECT_TRUE(test_gpu().take_errors().empty());
  return drawn;
}

}  // namespace pdf_test
