// Freehand strokes against rectangles on the GPU. Prints
//   gpu freedraw10k_1280x720 kept_ms=<t> rects_ratio=<freedraw/rects>
// (10,000 strokes of 60 outline points, an ellipse in each cell of the gpu benchmark's
// 100 x 100 rectangle grid, drawn by the render plugin in frames where nothing changed, so
// that their buffers are kept; against the rectangles' frame in alternating rounds).
// Goal r <= 5.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_freedraw/factory.hpp>
#include <varkel_plugin_freedraw/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/frame_rounds.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_renderer;
using varkel_renderer::test_scene::or_exit;
namespace components = varkel_plugin_freedraw::components;

// The grid of 100 by 100 cells fills this size exactly, with cells of 1280 / 100 = 12.8 by 720 /
// 100 = 7.2.
constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

}  // namespace

// Builds both scenes once, prepares the strokes once, and then times only the drawing. A refused
// or undrawn stroke scene ends the program with 1 rather than printing a time that means nothing.
int main() {
  auto gpu = or_exit(varkel_gpu::shared_gpu());
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
  // A reference into the backend, which therefore has to outlive its uses below.
  const gpu::GpuContext& context = *backend.gpu_context();
  // At the origin with zoom 1 the view spans x from -640 to 640 and y from -360 to 360, which is
  // where the grid is laid out.
  const camera::Camera view{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  auto camera = runtime::SharedCameraResources::create(gpu->device(), gpu->queue());
  camera.update(gpu->queue(), view);
  auto rects = or_exit(test_scene::RectScene::create(context, camera.layout));

  varkel_plugin_freedraw::plugin::FreedrawRenderPlugin plugin;
  plugin.init(context);
  runtime::VoskWorld world;
  std::vector<runtime::EntityId> entities;
  std::vector<test_scene::RectInstance> grid;
  for (int row = 0; row < 100; ++row) {
    for (int col = 0; col < 100; ++col) {
      // The last cell starts at -640 + 99 * 12.8 = 627.2 and -360 + 99 * 7.2 = 352.8. With 10 by 5
      // units drawn in it, it ends at 637.2 and 357.8, so nothing is cut off by the view.
      const float x = -640.0f + col * 12.8f, y = -360.0f + row * 7.2f;
      const components::FreedrawColor colour{col / 100.0f, row / 100.0f, 0.5f, 1.0f};
      grid.push_back({{x, y, x + 10.0f, y + 5.0f}, colour});
      components::FreedrawGeometry stroke{{}, colour};
      for (int i = 0; i < 60; ++i) {
        // Sixty steps of 6 degrees. The last point is at 354 degrees and does not repeat the
        // first. The half axes 5 and 2.5 make the ellipse fill the rectangle of the same cell, so
        // both scenes cover the same places.
        const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 60.0f;
        stroke.points.push_back({x + 5.0f + 5.0f * std::cos(a), y + 2.5f + 2.5f * std::sin(a)});
      }
      const auto entity = world.spawn_empty();
      // The stroke goes in as a written record through the factory, the way a stored one would.
      // Stopping at a refusal keeps the count at 10,000.
      if (!varkel_plugin_freedraw::factory::FreedrawGeometryFactory{}.add_to_entity(
              world, entity, varkel_plugin_freedraw::factory::write_geometry(stroke))) {
        std::fprintf(stderr, "a stroke was refused\n");
        return 1;
      }
      entities.push_back(entity);
    }
  }
  or_exit(rects.set_rects(grid));
  runtime::PrepareContext prepare;
  prepare.gpu = &context;
  prepare.camera = view;
  std::vector<runtime::RenderItem> items;
  // Called once, outside the timed functions. The items it fills serve each later frame, which is
  // what makes this the case of kept buffers.
  plugin.prepare(world, entities, prepare, items);
  const runtime::RenderBatch batch{items, plugin.id(), 0, 0, 0, 0, 1};

  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
  // Draws to the same target with the same clear and camera as the strokes, so that the ratio
  // compares the drawing alone.
  const std::function<void()> draw_rects = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    rects.draw(frame, camera.bind_group);
    backend.end_texture_frame(std::move(frame));
  };
  // As the host draws: one pass, each batch to the plugin; nothing changed since the first.
  const runtime::PreviewState preview;
  const std::function<void()> draw_strokes = [&] {
    plugin.begin_frame();
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    // Loads instead of clearing, since the frame was already begun with a white clear and this
    // pass draws on top of it.
    const WGPURenderPassColorAttachment colour{nullptr, frame.target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                               WGPULoadOp_Load, WGPUStoreOp_Store, {0, 0, 0, 0}};
    // Depth and stencil are kept in the same way, so the clear values given here have no effect.
    const WGPURenderPassDepthStencilAttachment depth{nullptr, frame.depth.view.get(), WGPULoadOp_Load,
                                                     WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load, WGPUStoreOp_Store,
                                                     0, 0};
    const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("bench_freedraw_pass"), 1, &colour,
                                              &depth, nullptr, nullptr};
    // The encoder is adopted and so released with the context. draw_calls is tied to the frame's
    // counter, which is read after the pass.
    runtime::RenderContext context{
        .pass = varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame.encoder.get(), &descriptor)),
        .camera = view,
        .draw_calls = frame.draw_calls,
        .width = kWidth,
        .height = kHeight,
        .preview = preview,
        .camera_bind_group = camera.bind_group,
        .scale_factor = 1.0f};
    plugin.render(backend, batch, context);
    // WebGPU needs the pass ended before the command encoder it came from can be finished, so this
    // comes ahead of end_texture_frame.
    wgpuRenderPassEncoderEnd(context.pass.get());
    // A plugin whose pipeline failed draws nothing, which would time as a fast frame.
    if (frame.draw_calls == 0) {
      std::fprintf(stderr, "the strokes drew nothing\n");
      std::exit(1);
    }
    backend.end_texture_frame(std::move(frame));
  };
  test_scene::FrameRounds rounds(*gpu, target);
  // The order of the arguments matters: the strokes go first, as the time printed as kept_ms and
  // the upper part of the ratio are theirs.
  const auto medians = rounds.alternate(draw_strokes, draw_rects);
  // One upload over the whole run means that the buffers were kept. Any other count is reported on
  // stderr, since the printed time then includes building them, but the result is still printed.
  if (plugin.uploads() != 1) std::fprintf(stderr, "freedraw: buffers built %u times\n", plugin.uploads());
  std::printf("gpu freedraw10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", medians.board_ms, medians.ratio());
  return 0;
}
