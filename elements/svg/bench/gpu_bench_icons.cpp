// The rectangle benchmark's board drawn as icons: the 100 x 100 grid with each cell the
// generated atlas's "star" recoloured to the cell's colour, every pixel of it walking the
// glyph's curves (cells are far below the grid threshold). A board-sized frame read back
// through the staging ring as the rectangle frame is; the two frames are timed in
// alternating rounds by this one binary, and one line gives the icons' median frame and its
// ratio to the rectangles':
//   gpu icons10k_1280x720 kept_ms=<t> rects_ratio=<r>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_svg/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/frame_rounds.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_renderer;
using varkel_core::components::Transform;
using varkel_plugin_svg::components::SvgIconSource;
using varkel_renderer::test_scene::or_exit;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};
constexpr const char* kAtlas = "/assets/svg/icons.atlas";

}  // namespace

int main() {
  const auto gpu = or_exit(varkel_gpu::shared_gpu());
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
  const camera::Camera view{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  auto shared_camera = runtime::SharedCameraResources::create(gpu->device(), gpu->queue());
  shared_camera.update(gpu->queue(), view);
  auto rects = or_exit(test_scene::RectScene::create(*backend.gpu_context(), shared_camera.layout));
  const auto grid = test_scene::board_grid();
  or_exit(rects.set_rects(grid));

  const auto bytes = varkel_base::file::read_all(varkel_base::testing::build_path("asset-root") / "assets/svg/icons.atlas");
  if (!bytes) {
    std::fprintf(stderr, "no generated icon atlas: %s\n", varkel_base::file::message(bytes.error()).c_str());
    return 1;
  }
  auto atlas = varkel_plugin_svg::read_atlas(*bytes);
  if (!atlas) {
    std::fprintf(stderr, "%s\n", varkel_plugin_svg::message(atlas.error()).c_str());
    return 1;
  }
  varkel_plugin_svg::plugin::SvgPlugin plugin{[](std::string, varkel_plugin_svg::LoadedQueue,
                                                 varkel_plugin_svg::FailedQueue) {}};
  plugin.init(*backend.gpu_context());
  plugin.request_atlas(kAtlas);
  plugin.loaded_queue()->push_back({kAtlas, std::move(*atlas)});

  runtime::VoskWorld world;
  std::vector<runtime::EntityId> entities;
  for (const auto& [rect, colour] : grid) {
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    entities.push_back(world.spawn(Transform{{(rect[0] + rect[2]) / 2.0f, (rect[1] + rect[3]) / 2.0f}, {1, 1}, 0, 0},
                                   SvgIconSource{"star", kAtlas, w, h, colour, 1.0f}));
  }
  runtime::PrepareContext prepare;
  prepare.gpu = backend.gpu_context();
  prepare.camera = view;
  std::vector<runtime::RenderItem> items;
  plugin.prepare(world, entities, prepare, items);
  if (plugin.stats()[0] != entities.size()) {
    std::fprintf(stderr, "only %u of the icons were placed\n", plugin.stats()[0]);
    return 1;
  }
  const auto batches = test_scene::batches_of(std::move(items));
  const runtime::PreviewState preview;

  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
  const std::function<void()> draw_rects = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    rects.draw(frame, shared_camera.bind_group);
    backend.end_texture_frame(std::move(frame));
  };
  // As the host draws: one pass, the shared camera, each batch to the plugin.
  const std::function<void()> draw_icons = [&] {
    plugin.begin_frame();
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    const WGPURenderPassColorAttachment colour{nullptr, frame.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                               WGPULoadOp_Load, WGPUStoreOp_Store, {0, 0, 0, 0}};
    const WGPURenderPassDepthStencilAttachment depth{nullptr, frame.depth.view.get(), WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load, WGPUStoreOp_Store,
                                                     0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("bench_icons_pass"), 1, &colour, &depth,
                                              nullptr, nullptr};
    runtime::RenderContext context{
        .pass = varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame.encoder.get(), &descriptor)),
        .camera = view,
        .draw_calls = frame.draw_calls,
        .width = kWidth,
        .height = kHeight,
        .preview = preview,
        .camera_bind_group = shared_camera.bind_group,
        .scale_factor = 1.0f};
    for (const runtime::RenderBatch& batch : batches) plugin.render(backend, batch, context);
    wgpuRenderPassEncoderEnd(context.pass.get());
    // A plugin whose pipeline failed draws nothing, which would time as a fast frame.
    if (frame.draw_calls == 0) {
      std::fprintf(stderr, "the icons drew nothing\n");
      std::exit(1);
    }
    backend.end_texture_frame(std::move(frame));
  };

  test_scene::FrameRounds rounds(*gpu, target);
  const auto medians = rounds.alternate(draw_icons, draw_rects);
  std::printf("gpu icons10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", medians.board_ms, medians.ratio());
  return 0;
}
