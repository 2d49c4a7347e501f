/*
 * Builds a camera, a glyph renderer and a cleared frame for one call, records a single render pass
 * and copies the target back to the CPU, so that a test can measure pixels. The options choose the
 * back end, size, format and clear colour, and the result pairs the draw call's own answer with
 * the image. The steps depend on each other: the page's tables are built before its instances are
 * uploaded, and the pass ends before the frame does, which in turn comes before the readback.
 */
#pragma once
// Draws a page's glyph instances with the coverage pass into an offscreen target of the
// given size, world (0, 0) at its top left at one pixel per unit, and reads it back.
#include <gtest/gtest.h>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>

namespace pdf_test {

struct DrawOptions {
  varkel_renderer::gpu::Backend back_end = varkel_renderer::gpu::Backend::WebGPU;
  std::uint32_t width = 64;
  std::uint32_t height = 64;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8UnormSrgb;
  WGPUColor clear{0, 0, 0, 0};
};

// A failed setup step returns this with drew still false, so callers check drew before they
// measure the image.
struct Drawn {
  bool drew = false;
  varkel_gpu::TexelImage image;
  // An sRGB format encodes colour but leaves alpha linear, so the byte divides straight into
  // coverage: 255 gives 1.0 and 51 gives 0.2.
  [[nodiscard]] float alpha(std::uint32_t x, std::uint32_t y) const { return image.texel(x, y)[3] / 255.0F; }
  // Sums to an area in pixels when the target was cleared to transparent: a fully covered 40 by 40
  // square gives about 1600, wherever its edges fall on the pixel grid.
  [[nodiscard]] float total() const {
    float sum = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) sum += alpha(x, y);
    }
    return sum;
  }
};

inline Drawn draw_page(const varkel_plugin_pdf::document::SvgDocument& page, const DrawOptions& options) {
  namespace gpu_objects = varkel_renderer::gpu_objects;
  using varkel_gpu::harness::test_gpu;
  using varkel_plugin_pdf::renderer::vector::PdfVectorRenderer;
  auto context = varkel_renderer::gpu::GpuContext::for_board(test_gpu());
  context.backend = options.back_end;
  // Set before the renderer is created from this context, and the same format as the target below:
  // WebGPU rejects a pipeline whose colour format differs from its attachment's.
  context.config.format = options.format;

  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  const auto camera_layout = gpu_objects::create_bind_group_layout(context.device, "pdf-test-camera-layout", {&entry, 1});
  const float w = static_cast<float>(options.width);
  const float h = static_cast<float>(options.height);
  // Centred on half the size at scale 1: a 64 by 64 target looks at (32, 32) and so spans world 0
  // to 64 on both axes.
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera({w, h, w / 2.0F, h / 2.0F, 1.0F});
  const auto camera_buffer = gpu_objects::create_buffer_init(context.device, context.queue, "pdf-test-camera",
                                                             WGPUBufferUsage_Uniform, std::as_bytes(std::span(&uniform, 1)));
  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = camera_buffer.get();
  binding.size = sizeof uniform;
  const auto camera = gpu_objects::create_bind_group(context.device, "pdf-test-camera-group", camera_layout, {&binding, 1});

  auto renderer = PdfVectorRenderer::create(context, camera_layout);
  EXPECT_TRUE(renderer) << (renderer ? "" : varkel_gpu::to_string(renderer.error()));
  if (!renderer) return {};
  auto gpu_page = renderer->build_page(context, page);
  EXPECT_TRUE(gpu_page);
  if (!gpu_page) return {};
  // The identity transform leaves the instances' own affines as pixel positions in the target.
  renderer->upload_instances(context, *gpu_page, {1, 0, 0, 1, 0, 0}, page.instances);

  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(context);
  const auto target = varkel_gpu::harness::make_texture(test_gpu(), options.width, options.height, options.format,
                                                        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                                        "pdf-test-target");
  auto frame = backend.begin_texture_frame_clear(target, options.width, options.height, options.clear);
  EXPECT_TRUE(frame);
  if (!frame) return {};
  // Loads rather than clears, because the frame has already been cleared to the caller's colour; a
  // clear here would replace it with transparent black.
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Load, WGPUStoreOp_Store, {}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load, WGPUStoreOp_Store,
                                                   0.0F, 0, WGPULoadOp_Load, WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("pdf-test-pass"), 1, &colour, &depth,
                                            nullptr, nullptr};
  const auto pass =
      varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor));
  Drawn drawn;
  // False when nothing was issued, as for a page without instances; the frame is still finished
  // and read back, so the image then shows the clear colour alone.
  drawn.drew = renderer->draw(*gpu_page, camera, pass.get());
  wgpuRenderPassEncoderEnd(pass.get());
  backend.end_texture_frame(std::move(*frame));
  auto image = varkel_gpu::read_texture(test_gpu(), target);
  EXPECT_TRUE(image);
  if (image) drawn.image = std::move(*image);
  // WebGPU reports validation errors through the device rather than from the calls above, so they
  // are collected once all the work is done.
  EXPECT_TRUE(test_gpu().take_errors().empty());
  return drawn;
}

}  // namespace pdf_test
