// A 10 × 10 grid of text pages, all in view at 1280 × 720, their documents at hand. Three
// frames, each drawn and waited for: the one that builds and places every page's content and
// draws its text picture, one after a 200 px camera pan (nothing rebuilt, placed or drawn
// anew: the pictures move by whole pixels), and one after a single page moved by whole
// pixels (that page placed again). Medians of alternating rounds; two lines:
//   pdf pan pages=100 build_ms=<t> pan_ms=<t> ratio=<pan / build>
//   pdf move pages=100 full_ms=<t> moved_ms=<t> ratio=<moved / full build>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/testing/timing.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>
#include <varkel_plugin_pdf/renderer/page_content.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>

namespace {

using namespace varkel_plugin_pdf;
namespace page_content = renderer::page_content;
using varkel_renderer::test_scene::or_exit;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr int kSide = 10;
constexpr int kRounds = 7;
constexpr float kPitch = 900.0F;  // world units between page centres

// 60 lines of 12 pt text in 40 boxy outlines with holes.
document::SvgDocument text_page() {
  std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                     R"(width="612" height="792" viewBox="0 0 612 792"><defs>)";
  for (int i = 0; i < 40; ++i) {
    const int w = 500 + 9 * i, h = 700 + 5 * (i % 7);
    text += fmt::format(R"(<path id="g{}" d="M0 0H{}V{}H0Z M100 100V{}H{}V100Z"/>)", i, w, h, h - 100, w - 100);
  }
  text += R"(</defs><g fill="#222">)";
  for (int line = 0; line < 60; ++line) {
    for (int column = 0; column < 70; ++column) {
      text += fmt::format(R"~(<use xlink:href="#g{}" transform="matrix(0.012 0 0 -0.012 {} {})"/>)~",
                          (line * 7 + column) % 40, 40 + column * 7.5, 60 + line * 12);
    }
  }
  auto page = document::parse_svg_document(text + "</g></svg>");
  if (!page) {
    std::fprintf(stderr, "the generated page was refused\n");
    std::exit(1);
  }
  return std::move(*page);
}

page_content::Placement placement(int i, float dx = 0.0F) {
  return {(static_cast<float>(i % kSide) - 4.5F) * kPitch + dx, (static_cast<float>(i / kSide) - 4.5F) * kPitch * 1.3F,
          1, 1, 0, 612, 792};
}

}  // namespace

int main() {
  const auto gpu = or_exit(varkel_gpu::shared_gpu());
  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
  const auto& context = *backend.gpu_context();
  const float zoom = static_cast<float>(kHeight) / (kSide * kPitch * 1.3F);
  varkel_renderer::camera::Camera camera{kWidth, kHeight, 0.0F, 0.0F, zoom};
  auto shared_camera = varkel_renderer::runtime::SharedCameraResources::create(gpu->device(), gpu->queue());
  const auto vector = or_exit(renderer::vector::PdfVectorRenderer::create(context, shared_camera.layout));
  const auto image = or_exit(renderer::image_pass::PdfImageRenderer::create(context, shared_camera.layout));
  const auto mesh = or_exit(renderer::mesh_pass::PdfMeshRenderer::create(context, shared_camera.layout));
  const auto bars = or_exit(renderer::bar_pass::PdfBarRenderer::create(context, shared_camera.layout));
  const page_content::Renderers renderers{vector, image, mesh, bars};
  const document::SvgDocument document = text_page();
  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");

  const auto pictures = renderer::text_picture::Painter::create(context, shared_camera.layout);

  std::vector<page_content::PageGpu> pages;
  // The plugin's frame from its page step on: place every page and ready its text picture,
  // then all base layers and all text layers under one pass.
  const auto frame = [&](float moved_dx) {
    const page_content::View view{camera, kWidth, kHeight, 1.0F};
    for (int i = 0; i < kSide * kSide; ++i) {
      const float dx = i == 0 ? moved_dx : 0.0F;
      page_content::place(context, renderers, pages[i], page_content::page_to_world(placement(i, dx), pages[i].view_box));
      page_content::show_text(context, renderers, pictures, pages[i], view);
    }
    shared_camera.update(gpu->queue(), camera);
    auto drawing = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, {1, 1, 1, 1}));
    const WGPURenderPassColorAttachment colour{nullptr, drawing.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                               WGPULoadOp_Load, WGPUStoreOp_Store, {0, 0, 0, 0}};
    const WGPURenderPassDepthStencilAttachment depth{nullptr, drawing.depth.view.get(), WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0.0F, 0, WGPULoadOp_Load, WGPUStoreOp_Store,
                                                     0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("bench_pdf_pages_pass"), 1, &colour,
                                              &depth, nullptr, nullptr};
    const auto pass =
        varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(drawing.encoder.get(), &descriptor));
    for (const auto& page : pages) page_content::draw_base_layer(pass.get(), renderers, shared_camera.bind_group, page, view);
    for (const auto& page : pages) page_content::draw_text_layer(pass.get(), renderers, shared_camera.bind_group, page, view);
    wgpuRenderPassEncoderEnd(pass.get());
    backend.end_texture_frame(std::move(drawing));
    if (!gpu->wait_for_submitted_work()) std::exit(1);
  };
  const auto build = [&] {
    pages.clear();
    for (int i = 0; i < kSide * kSide; ++i) pages.push_back(or_exit(page_content::build(context, renderers, document)));
    frame(0.0F);
  };

  std::vector<double> build_ms, pan_ms, moved_ms;
  build();
  for (int round = 0; round < kRounds; ++round) {
    camera.centre_x = 0.0F;
    build_ms.push_back(varkel_base::testing::time_us(build) / 1000.0);
    camera.centre_x += 200.0F / zoom;
    pan_ms.push_back(varkel_base::testing::time_us([&] { frame(0.0F); }) / 1000.0);
    const float step = static_cast<float>(round + 1) * 10.0F;
    moved_ms.push_back(varkel_base::testing::time_us([&] { frame(step); }) / 1000.0);
  }
  const double built = varkel_base::testing::median(build_ms);
  const double panned = varkel_base::testing::median(pan_ms);
  const double moved = varkel_base::testing::median(moved_ms);
  std::printf("pdf pan pages=%d build_ms=%.2f pan_ms=%.2f ratio=%.3f\n", kSide * kSide, built, panned, panned / built);
  std::printf("pdf move pages=%d full_ms=%.2f moved_ms=%.2f ratio=%.3f\n", kSide * kSide, built, moved, moved / built);
  return 0;
}
