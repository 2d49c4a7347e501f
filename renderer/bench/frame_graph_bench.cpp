// The frame build on a 10,000-entity board (a full build, one moved entity, an unchanged
// frame) and a whole frame of the runtime loop at 1280 x 720 beside a bare clear and
// readback of the same target. Prints one summary line per measurement:
//   frame_graph entities=10000 full_ms=<t> one_moved_ms=<t> unchanged_ms=<t>
//   frame_loop rects=10000 width=1280 height=720 frame_ms=<t> clear_readback_ms=<t>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_renderer/runtime/loop.hpp>
#include <varkel_renderer/testing_plugins/test_rect.hpp>
#include <varkel_renderer/testing_plugins/test_rect_plugin.hpp>

namespace {

using namespace varkel_renderer;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::preview::PreviewState;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
// The steps of 12.8 and 7.2 in fill() are 1280 / 100 and 720 / 100 written out by hand, so a
// change here or to the view size has to be carried over to them.
constexpr int kSide = 100;  // a 100 x 100 grid filling the view

// The last box runs from (627.2, 352.8) to (637.2, 357.8), inside a view that reaches 640 by 360
// from its centre, so no rectangle falls outside it. Boxes of 10 x 5 in cells of 12.8 x 7.2 do not
// overlap.
std::vector<EntityId> fill(VoskWorld& world) {
  std::vector<EntityId> out;
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col)
      out.push_back(world.spawn(
          testing_plugins::TestRect{{col / 100.0f, row / 100.0f, 0.5f, 1.0f}}, BoundingBox{{0, 0}, {10, 5}},
          Transform{{-640.0f + col * 12.8f, -360.0f + row * 7.2f}, {1, 1}, 0}));
  return out;
}

// The median of the runs, in milliseconds; `setup` runs untimed before each.
double median_ms(int runs, const std::function<void()>& setup, const std::function<void()>& timed) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    timed();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  // Needs at least one run. With 9 runs this is index 4, the fifth of the sorted times; an even
  // count would give the upper of the two middle ones.
  return times[times.size() / 2];
}

void frame_graph(varkel_gpu::Gpu& gpu) {
  const gpu::GpuContext context = gpu::GpuContext::for_board(gpu);
  const camera::Camera camera{static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, 0.0f, 1.0f};
  VoskWorld world;
  const std::vector<EntityId> entities = fill(world);
  PreviewState preview;

  std::optional<runtime::RenderRuntime> runtime;
  // Each run gets a new runtime, so no build can reuse the one before it. Making and destroying
  // the runtimes falls in the untimed setup, and the ninth runtime stays in place, already built,
  // for the two measurements below.
  const double full = median_ms(
      9,
      [&] {
        runtime.emplace();
        runtime->register_plugin(std::make_unique<testing_plugins::TestRectPlugin>(nullptr));
      },
      [&] { (void)runtime->build_frame(world, camera, &context, preview, 1.0f); });
  world.dirty.clear();

  std::size_t next = 0;
  const double one_moved = median_ms(
      51,
      [&] {
        // Clearing first drops the previous run's mark, leaving one patched entity for the timed
        // build. The prime 7919 shares no factor with 10,000, so the 51 runs pick different
        // entities spread over the board: 0, 7919, 5838, 3757 and so on.
        world.dirty.clear();
        (void)world.patch<Transform>(entities[(next++ * 7919) % entities.size()],
                                     [](Transform& t) { t.position.y += 0.5f; });
      },
      [&] { (void)runtime->build_frame(world, camera, &context, preview, 1.0f); });
  // Copied now because the unchanged builds below replace the runtime's last stats. It describes
  // the last of the 51 runs, not their sum.
  const runtime::BuildStats moved_stats = runtime->last_build();

  // The clear before the first run also drops the last move of the previous measurement.
  const double unchanged = median_ms(
      51, [&] { world.dirty.clear(); }, [&] { (void)runtime->build_frame(world, camera, &context, preview, 1.0f); });
  const runtime::BuildStats unchanged_stats = runtime->last_build();

  std::printf("frame_graph entities=%zu full_ms=%.3f one_moved_ms=%.3f unchanged_ms=%.3f\n", entities.size(), full,
              one_moved, unchanged);
  // Goes to stderr so that stdout holds just the summary lines.
  std::fprintf(stderr,
               "one moved: prepared %zu in %zu calls, spatial rebuilt %d, updates %zu, visible set patched %d, "
               "items placed %zu; unchanged: prepared %zu, items placed %zu, graph reused %d\n",
               moved_stats.prepared_entities, moved_stats.prepare_calls, moved_stats.spatial_rebuilt,
               moved_stats.spatial_updates, moved_stats.visible_incremental, moved_stats.items_placed,
               unchanged_stats.prepared_entities, unchanged_stats.items_placed, unchanged_stats.graph_reused);
}

void frame_loop(varkel_gpu::Gpu& gpu) {
  varkel_base::clock::SteadyClock clock;
  auto backend = std::make_unique<backend::WgpuBackend>();
  backend->set_clear_color({1.0, 1.0, 1.0, 1.0});
  // Ownership moves into the loop on the next line; this pointer stays usable for the bare clear
  // below because the loop outlives it.
  backend::WgpuBackend* raw_backend = backend.get();
  runtime::loop::GpuRuntimeLoop loop(std::move(backend), clock);
  loop.set_gpu_context(gpu::GpuContext::for_board(gpu));
  loop.register_plugin(std::make_unique<testing_plugins::TestRectPlugin>(&gpu));
  VoskWorld world;
  (void)fill(world);
  PreviewState preview;
  const camera::Camera camera{static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, 0.0f, 1.0f};
  varkel_gpu::harness::OffscreenTarget target(gpu, kWidth, kHeight);
  // The readback belongs to the timed work, as it does in the clear case, so the difference
  // between the two figures is what the runtime and the rectangles add.
  const auto tick = [&] {
    (void)loop.tick_to_texture(world, camera, preview, target.colour(), 1.0f, kWidth, kHeight);
    (void)target.read();
  };
  tick();  // pipelines and the first full build
  // Nothing in the world, camera or preview is changed between ticks, so this is the frame time of
  // a board at rest.
  const double frame = median_ms(15, [] {}, tick);
  const double clear = median_ms(15, [] {}, [&] {
    auto texture_frame = raw_backend->begin_texture_frame(target.colour(), kWidth, kHeight);
    raw_backend->end_texture_frame(std::move(*texture_frame));
    (void)target.read();
  });
  std::printf("frame_loop rects=%d width=%u height=%u frame_ms=%.3f clear_readback_ms=%.3f\n", kSide * kSide,
              kWidth, kHeight, frame, clear);
}

}  // namespace

int main() {
  auto gpu = varkel_gpu::shared_gpu();
  if (!gpu) {
    std::fprintf(stderr, "%s\n", varkel_gpu::to_string(gpu.error()).c_str());
    return 1;
  }
  // Both functions borrow the device, which the shared handle above keeps alive until main
  // returns.
  frame_graph(**gpu);
  frame_loop(**gpu);
  return 0;
}
