// The rectangle benchmark's board drawn as shapes: the 100 x 100 grid with each cell a shape
// of the next kind, all stroked, one in ten with a gradient and one in ten with a shadow, a
// board-sized frame read back through the staging ring as the rectangle frame is. The two
// frames are timed in alternating rounds by this one binary, so that both see the same load
// on the machine, and one line gives the shapes' median frame and its ratio to the
// rectangles':
//   gpu shapes10k_1280x720 kept_ms=<t> rects_ratio=<r>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <type_traits>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_shape_element/render_plugin.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>
#include <varkel_renderer/test_scene/frame_rounds.hpp>
#include <varkel_renderer/test_scene/or_exit.hpp>
#include <varkel_renderer/test_scene/rect_scene.hpp>

namespace {

using namespace varkel_plugin_shape_element;
using namespace varkel_renderer;
using varkel_core::components::Transform;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr WGPUColor kWhite{1.0, 1.0, 1.0, 1.0};

using varkel_renderer::test_scene::or_exit;

// A shape of each grid cell, cycling the kinds.
void add_shapes(renderer::VoskWorld& world, std::vector<renderer::EntityId>& entities) {
  using namespace components;
  const auto grid = test_scene::board_grid();
  const ShapeColor ink{0.15f, 0.15f, 0.3f, 1.0f};
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const auto& [rect, colour] = grid[i];
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    const auto kind = static_cast<ShapeKind>(i % kShapeKindCount);
    Geometry geometry = Geometry::sized(kind, w, h, kind == ShapeKind::RoundedRect ? 1.5f : 2.0f);
    if (kind == ShapeKind::Circle) geometry = Geometry::circle(h / 2.0f);
    if (kind == ShapeKind::Ellipse) geometry = Geometry::ellipse(w / 2.0f, h / 2.0f);
    const renderer::EntityId e =
        world.spawn(Transform{{(rect[0] + rect[2]) / 2.0f, (rect[1] + rect[3]) / 2.0f}, {1, 1}, 0, 0}, geometry);
    const ShapeColor fill{colour[0], colour[1], colour[2], colour[3]};
    if (i % 10 == 3) {
      world.put(e, Fill{fill, {0.9f, 0.6f, 0.2f, 1.0f}, 0.7f,
                                 i % 20 == 3 ? GradientKind::Linear : GradientKind::Radial});
    } else {
      world.put(e, Fill::solid(fill));
    }
    world.put(e, Stroke{ink, 1.0f});
    if (i % 10 == 7) world.put(e, Shadow{{0.1f, 0.1f, 0.2f, 0.5f}, 1.0f, 1.0f, 2.0f, 1.0f, 1.0f});
    entities.push_back(e);
  }
}

}  // namespace

int main() {
  const auto gpu = or_exit(varkel_gpu::shared_gpu());
  backend::WgpuBackend backend;
  backend.set_gpu_context(gpu::GpuContext::for_board(*gpu));
  const camera::Camera view{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  auto shared_camera = runtime::SharedCameraResources::create(gpu->device(), gpu->queue());
  shared_camera.update(gpu->queue(), view);
  auto rects = or_exit(test_scene::RectScene::create(*backend.gpu_context(), shared_camera.layout));
  or_exit(rects.set_rects(test_scene::board_grid()));

  renderer::ShapeElementPlugin plugin;
  plugin.init(*backend.gpu_context());
  renderer::VoskWorld world;
  std::vector<renderer::EntityId> entities;
  add_shapes(world, entities);
  runtime::PrepareContext prepare;
  prepare.gpu = backend.gpu_context();
  prepare.camera = view;
  std::vector<runtime::RenderItem> items;
  plugin.prepare(world, entities, prepare, items);
  const auto batches = test_scene::batches_of(std::move(items));
  runtime::RenderPlugin* const plugins[] = {&plugin};
  const runtime::PreviewState preview;

  const auto target = varkel_gpu::harness::make_texture(
      *gpu, kWidth, kHeight, varkel_gpu::harness::OffscreenTarget::kColourFormat,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "bench_target");
  const std::function<void()> draw_rects = [&] {
    auto frame = or_exit(backend.begin_texture_frame_clear(target, kWidth, kHeight, kWhite));
    rects.draw(frame, shared_camera.bind_group);
    backend.end_texture_frame(std::move(frame));
  };
  const std::function<void()> draw_shapes = [&] {
    plugin.begin_frame();
    // A plugin whose pipelines failed draws nothing, which would time as a fast frame.
    if (or_exit(test_scene::draw_batches(backend, {&target, kWidth, kHeight, kWhite}, view, preview, plugins,
                                         batches)) == 0) {
      std::fprintf(stderr, "the shapes drew nothing\n");
      std::exit(1);
    }
  };

  test_scene::FrameRounds rounds(*gpu, target);
  const auto medians = rounds.alternate(draw_shapes, draw_rects);
  std::printf("gpu shapes10k_1280x720 kept_ms=%.2f rects_ratio=%.2f\n", medians.board_ms, medians.ratio());
  return 0;
}
