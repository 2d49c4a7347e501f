// A frame of editor chrome over the board's grid at 1280 x 720: 1,000 overlay primitives of
// four kinds and a laser trail, prepared, drawn and read back with the target kept across
// frames. Prints:
//   overlay frame primitives=1000 ms=<t>
//   overlay counters primitives=1000 overlay_draws=<n> grid_draws=<n> instance_capacity=<n> icon_capacity=<n> laser_capacity=<n>
// grid_draws is the largest count over zooms 0.05 to 20; capacities are in elements after
// the run, when the buffers have stopped growing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_grid/components.hpp>
#include <varkel_plugin_grid/render_plugin.hpp>
#include <varkel_plugin_overlay/render_plugin.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace {

namespace preview = varkel_core::preview;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;
using varkel_core::components::runtime_resources::LaserTrails;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr int kPrimitives = 1000;
constexpr double kNow = 100000.0;

// Forty columns by twenty-five rows across the view; every fourth one a selection frame
// with its rotate icon, so the icons, the quads of both passes and the laser all draw.
std::vector<preview::OverlayPrimitive> primitives() {
  std::vector<preview::OverlayPrimitive> out;
  for (int i = 0; i < kPrimitives; ++i) {
    const float x = float(i % 40) * 30.0f - 600.0f, y = float(i / 40) * 27.0f - 340.0f;
    switch (i % 4) {
      case 0: out.push_back(preview::HighlightRect{x, y, x + 20, y + 20}); break;
      case 1: out.push_back(preview::Dot{4, 1, {x, y}, {1, 1, 1, 1}, {0.2f, 0.4f, 0.9f, 1}}); break;
      case 2: out.push_back(preview::StyledLine{2, {x, y}, {x + 24, y + 10}, {0.1f, 0.1f, 0.1f, 1}}); break;
      default: out.push_back(preview::SelectionBox{preview::HandleMode::CornersAndEdges, true, x, y, x + 20, y + 16, 0.0f, std::nullopt});
    }
  }
  return out;
}

LaserTrails trail() {
  LaserTrails trails;
  for (int i = 0; i < 60; ++i)
    trails.push("u", {0.9f, 0.1f, 0.1f}, -500.0f + 16.0f * float(i), 200.0f * std::sin(float(i) * 0.1f),
                kNow - 1200.0 + 20.0 * i);
  return trails;
}

struct Scene {
  varkel_gpu::Gpu& gpu;
  varkel_renderer::backend::WgpuBackend backend;
  varkel_plugin_overlay::renderer::OverlayPlugin overlay{std::make_shared<varkel_base::clock::ManualClock>(kNow)};
  varkel_plugin_grid::renderer::GridPlugin grid;
  runtime::VoskWorld world;
  runtime::EntityId grid_entity;
  runtime::EntitySet visible;
  runtime::PreviewState preview;
  varkel_renderer::camera::Camera camera{float(kWidth), float(kHeight), 0.0f, 0.0f, 1.0f};
  varkel_gpu::harness::OffscreenTarget target{gpu, kWidth, kHeight};

  explicit Scene(varkel_gpu::Gpu& g) : gpu(g) {
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(gpu));
    overlay.init(*backend.gpu_context());
    grid.init(*backend.gpu_context());
    // The board's grid entity, visible, anchors the overlay's items.
    grid_entity = world.spawn(varkel_plugin_grid::components::Grid{});
    visible.insert(grid_entity);
    world.insert_resource(trail());
  }

  // One whole frame; the draw calls of the plugins in `drawn`.
  std::uint32_t frame(std::span<runtime::RenderPlugin* const> drawn) {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    context.visible = &visible;
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    const runtime::EntityId entities[] = {grid_entity};
    grid.prepare(world, entities, context, items);
    overlay.prepare(world, {}, context, items);
    std::erase_if(items, [&](const runtime::RenderItem& item) {
      return std::ranges::none_of(drawn, [&](runtime::RenderPlugin* p) { return p->id() == item.plugin_id; });
    });
    runtime::RenderPlugin* const plugins[] = {&grid, &overlay};
    const auto draws = test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight}, camera, preview,
                                                plugins, test_scene::batches_of(std::move(items)));
    // Reading back waits for the frame, so that it is measured whole.
    (void)target.read();
    return draws ? *draws : 0;
  }
};

}  // namespace

int main() {
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) {
    std::fprintf(stderr, "%s\n", varkel_gpu::to_string(shared.error()).c_str());
    return 1;
  }
  Scene scene(**shared);
  runtime::RenderPlugin* const both[] = {&scene.grid, &scene.overlay};
  runtime::RenderPlugin* const overlay_only[] = {&scene.overlay};
  runtime::RenderPlugin* const grid_only[] = {&scene.grid};
  const auto all = primitives();

  // A tool rebuilds its primitives every frame: alternate two lists, so every frame uploads.
  auto moved = all;
  std::ranges::rotate(moved, moved.begin() + 1);
  (void)scene.frame(both);  // pipelines compiled and buffers grown before timing
  std::vector<double> times;
  for (int i = 0; i < 31; ++i) {
    scene.preview.overlays = i % 2 == 0 ? all : moved;
    const auto start = std::chrono::steady_clock::now();
    (void)scene.frame(both);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);

  const std::uint32_t overlay_draws = scene.frame(overlay_only);
  std::uint32_t grid_draws = 0;
  for (const float zoom : {0.05f, 0.3f, 1.0f, 4.0f, 20.0f}) {
    scene.camera.zoom = zoom;
    grid_draws = std::max(grid_draws, scene.frame(grid_only));
  }
  std::printf("overlay frame primitives=%d ms=%.3f\n", kPrimitives, times[times.size() / 2]);
  std::printf("overlay counters primitives=%d overlay_draws=%u grid_draws=%u instance_capacity=%llu "
              "icon_capacity=%llu laser_capacity=%llu\n",
              kPrimitives, overlay_draws, grid_draws,
              static_cast<unsigned long long>(scene.overlay.instance_capacity()),
              static_cast<unsigned long long>(scene.overlay.icon_capacity()),
              static_cast<unsigned long long>(scene.overlay.laser_capacity()));
  return 0;
}
