// The text frame build on a board of 1,000 runs of 100 glyphs each: the frame that lays out
// every run against the frame in which every run moves and nothing else changes, and against
// the frame in which only the camera moved and every run in view is handed in again (as while
// the board's fonts still load). Prints
//   text frame runs=1000 glyphs=100000 layout_ms=<t> drag_ms=<t> ratio=<drag_ms/layout_ms>
//   text frame_pan runs=1000 pan_ms=<t> ratio=<pan_ms/layout_ms>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_text_element/render_plugin.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "../tests/generated_atlases.hpp"

namespace {

using varkel_core::components::Transform;
using varkel_plugin_text_element::components::TextContent;
using varkel_plugin_text_element::text_plugin::TextElementPlugin;
namespace runtime = varkel_renderer::runtime;

constexpr int kRuns = 1000;
constexpr int kGlyphs = 100;

template <class F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

}  // namespace

int main() {
  auto gpu = varkel_gpu::shared_gpu();
  if (!gpu) {
    std::fprintf(stderr, "no GPU: %s\n", varkel_gpu::to_string(gpu.error()).c_str());
    return 1;
  }
  auto context = varkel_renderer::gpu::GpuContext::for_board(**gpu);
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  const varkel_base::clock::SteadyClock clock;
  TextElementPlugin plugin(clock);
  plugin.init(context);
  auto& fonts = *plugin.font_loading().font_manager;
  fonts.config = varkel_plugin_text_element::testing::generated_catalogue();
  fonts.store_sdf("roboto", varkel_plugin_text_element::font_config::FontVariant::Regular,
                  varkel_plugin_text_element::testing::generated_sdf("roboto-regular"));
  fonts.store_vector("roboto", varkel_plugin_text_element::font_config::FontVariant::Regular,
                     varkel_plugin_text_element::testing::generated_vector("roboto-regular"));

  varkel_core::world::VoskWorld world;
  runtime::EntitySet candidates;
  std::string text;
  for (int i = 0; i < kGlyphs; ++i) text.push_back(static_cast<char>('a' + i % 26));
  for (int i = 0; i < kRuns; ++i) {
    Transform t;
    t.position = {static_cast<float>(i % 10) * 800.0f, static_cast<float>(i / 10) * 20.0f};
    candidates.insert(world.spawn(std::move(t), TextContent::make(text, 12.0f)));
  }
  // Every run in view, drawn from signed-distance glyphs.
  varkel_renderer::camera::Camera camera{8000.0f, 2000.0f, 4000.0f, 1000.0f, 1.0f};
  std::uint64_t laid_out = 0;
  const std::vector<varkel_core::entity::EntityId> every(candidates.begin(), candidates.end());
  const auto frame = [&](bool full, bool panned = false) {
    runtime::PrepareContext prepare;
    prepare.gpu = &context;
    prepare.camera = camera;
    prepare.visible = &candidates;
    prepare.full_regather = full;
    prepare.camera_changed = panned;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, panned ? std::span(every) : std::span<const varkel_core::entity::EntityId>{}, prepare, items);
    world.dirty.clear();
    if (items.size() != kRuns || (!full && plugin.layouts() != laid_out)) {
      std::fprintf(stderr, "expected %d items and no layout, got %zu items\n", kRuns, items.size());
      std::exit(1);
    }
  };
  frame(true);  // installs the faces

  const double layout = median_ms(9, [&] { frame(true); });
  // A move lays nothing out again.
  laid_out = plugin.layouts();
  // Each timed frame follows a move of every run, made outside the timing.
  std::vector<double> drags;
  for (int i = 0; i < 9; ++i) {
    for (const auto entity : candidates) {
      (void)world.patch<Transform>(entity, [](Transform& t) { t.position.x += 1.0f; });
    }
    drags.push_back(median_ms(1, [&] { frame(false); }));
  }
  std::ranges::sort(drags);
  const double drag = drags[drags.size() / 2];
  std::printf("text frame runs=%d glyphs=%d layout_ms=%.2f drag_ms=%.2f ratio=%.3f\n", kRuns, kRuns * kGlyphs, layout,
              drag, drag / layout);
  // Back and forth by a unit, every run staying in view.
  int step = 0;
  const double pan = median_ms(21, [&] {
    camera.centre_x += ++step % 2 == 0 ? 1.0f : -1.0f;
    frame(false, true);
  });
  std::printf("text frame_pan runs=%d pan_ms=%.3f ratio=%.4f\n", kRuns, pan, pan / layout);
  return 0;
}
