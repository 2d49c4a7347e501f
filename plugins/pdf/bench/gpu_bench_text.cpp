// A screenful of 12 px page text drawn by the glyph coverage pass: about 10,000 instances of
// 80 curved outlines (rings of quadratic arcs with a hole), every edge pixel walking its
// cell's curves. A board-sized frame read back through the staging ring as the rectangle
// frame is; the two frames are timed in alternating rounds by this one binary, and one line
// gives the text's median frame and its ratio to the rectangles':
//   gpu pdf_text_1280x720 glyphs=<n> kept_ms=<t> rects_ratio=<r>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/frame_rounds.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_renderer;
namespace document = varkel_plugin_pdf::document;
namespace vector = varkel_plugin_pdf::renderer::vector;
using varkel_renderer::test_scene::or_exit;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};
constexpr int kOutlines = 80;
constexpr float kEm = 1000.0F;      // outline units per em
constexpr float kPixelsPerEm = 12.0F;
constexpr float kAdvance = 8.0F;     // pixels
constexpr float kLineHeight = 11.4F;  // pixels

// A closed loop of `arcs` quadratic arcs around (cx, cy); the hole runs the other way.
void ring(std::vector<document::Curve>& curves, float cx, float cy, float rx, float ry, int arcs, bool hole) {
  for (int i = 0; i < arcs; ++i) {
    const int k = hole ? arcs - i : i;
    const int step = hole ? -1 : 1;
    const float a0 = 2.0F * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(arcs);
    const float a1 = 2.0F * std::numbers::pi_v<float> * static_cast<float>(k + step) / static_cast<float>(arcs);
    const float am = (a0 + a1) / 2.0F;
    const float bulge = 1.0F / std::cos((a1 - a0) / 2.0F);
    curves.push_back({cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * bulge * std::cos(am),
                      cy + ry * bulge * std::sin(am), cx + rx * std::cos(a1), cy + ry * std::sin(a1)});
  }
}

document::DocGlyph outline(int index) {
  const float rx = 220.0F + static_cast<float>(index % 5) * 20.0F;
  const float ry = 260.0F + static_cast<float>(index % 7) * 20.0F;
  const int arcs = 8 + index % 9;
  std::vector<document::Curve> curves;
  ring(curves, 300.0F, 350.0F, rx, ry, arcs, false);
  ring(curves, 300.0F, 350.0F, rx * 0.55F, ry * (0.45F + static_cast<float>(index % 4) * 0.05F), arcs, true);
  document::Bounds bounds{300.0F - rx, 350.0F - ry, 300.0F + rx, 350.0F + ry};
  return {std::make_shared<const document::CurveSet>(document::CurveSet{std::move(curves), bounds})};
}

document::SvgDocument text_page() {
  document::SvgDocument page;
  for (int i = 0; i < kOutlines; ++i) page.glyphs.push_back(outline(i));
  const float scale = kPixelsPerEm / kEm;
  std::uint32_t glyph = 0;
  for (float y = 0.0F; y + kLineHeight <= static_cast<float>(kHeight); y += kLineHeight) {
    for (float x = 0.0F; x + kAdvance <= static_cast<float>(kWidth); x += kAdvance) {
      document::DocInstance instance;
      instance.color = {0.1F, 0.1F, 0.1F};
      // Outline y grows upwards, the page's downwards.
      instance.affine = {scale, 0.0F, 0.0F, -scale, x, y + kLineHeight};
      instance.glyph = glyph++ % kOutlines;
      page.instances.push_back(instance);
    }
  }
  return page;
}

}  // namespace

int main() {
  const auto gpu = or_exit(varkel_gpu::shared_gpu());
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
  const camera::Camera view{kWidth, kHeight, kWidth / 2.0F, kHeight / 2.0F, 1.0F};
  auto shared_camera = runtime::SharedCameraResources::create(gpu->device(), gpu->queue());
  shared_camera.update(gpu->queue(), view);
  auto rects = or_exit(test_scene::RectScene::create(*backend.gpu_context(), shared_camera.layout));
  or_exit(rects.set_rects(test_scene::board_grid()));

  const auto renderer = or_exit(vector::PdfVectorRenderer::create(*backend.gpu_context(), shared_camera.layout));
  const document::SvgDocument page = text_page();
  auto gpu_page = or_exit(renderer.build_page(*backend.gpu_context(), page));
  renderer.upload_instances(*backend.gpu_context(), gpu_page, {1, 0, 0, 1, 0, 0}, page.instances);

  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
  const std::function<void()> draw_rects = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    rects.draw(frame, shared_camera.bind_group);
    backend.end_texture_frame(std::move(frame));
  };
  const std::function<void()> draw_text = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    const WGPURenderPassColorAttachment colour{nullptr, frame.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                               WGPULoadOp_Load, WGPUStoreOp_Store, {0, 0, 0, 0}};
    const WGPURenderPassDepthStencilAttachment depth{nullptr, frame.depth.view.get(), WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0.0F, 0, WGPULoadOp_Load, WGPUStoreOp_Store,
                                                     0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("bench_pdf_text_pass"), 1, &colour,
                                              &depth, nullptr, nullptr};
    const auto pass =
        varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame.encoder.get(), &descriptor));
    // A pass whose pipeline failed draws nothing, which would time as a fast frame.
    if (!renderer.draw(gpu_page, shared_camera.bind_group, pass.get())) {
      std::fprintf(stderr, "the text drew nothing\n");
      std::exit(1);
    }
    wgpuRenderPassEncoderEnd(pass.get());
    backend.end_texture_frame(std::move(frame));
  };

  test_scene::FrameRounds rounds(*gpu, target);
  const auto medians = rounds.alternate(draw_text, draw_rects);
  std::printf("gpu pdf_text_1280x720 glyphs=%zu kept_ms=%.2f rects_ratio=%.2f\n", page.instances.size(),
              medians.board_ms, medians.ratio());
  return 0;
}
