// A drag of 10 rectangles on a board of 10,000 at 1280 x 720 on the software Vulkan driver:
// 30 frames drawn through the drag cache against 30 frames of the same board drawn directly,
// each frame waited for (a one-texel readback of another texture queued behind it), not read
// back. One line:
//   drag_cache rects=10000 moving=10 frames=30 cached_ms=<t> direct_ms=<t> background_draws=<n>
// with the median frame of each; the background is meant to be drawn once in the 30 frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_renderer/runtime/loop.hpp>
#include <varkel_renderer/testing_plugins/test_rect.hpp>
#include <varkel_renderer/testing_plugins/test_rect_plugin.hpp>

namespace {

using namespace varkel_renderer;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr int kFrames = 30;
constexpr int kMoving = 10;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) {
    std::fprintf(stderr, "no GPU: %s\n", varkel_gpu::to_string(shared.error()).c_str());
    return 1;
  }
  varkel_gpu::Gpu& gpu = **shared;
  varkel_base::clock::SteadyClock clock;
  runtime::loop::GpuRuntimeLoop loop{std::make_unique<backend::WgpuBackend>(), clock};
  loop.set_gpu_context(gpu::GpuContext::for_board(gpu));
  loop.register_plugin(std::make_unique<testing_plugins::TestRectPlugin>(&gpu));
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;
  const camera::Camera camera{kWidth, kHeight, 0.0f, 0.0f, 1.0f};
  varkel_gpu::harness::OffscreenTarget target{gpu, kWidth, kHeight};
  varkel_gpu::harness::OffscreenTarget fence{gpu, 1, 1};

  // A 100 x 100 grid filling the view.
  std::vector<EntityId> rects;
  for (int row = 0; row < 100; ++row) {
    for (int column = 0; column < 100; ++column) {
      const float x = -640.0f + 12.8f * column, y = -360.0f + 7.2f * row;
      rects.push_back(world.spawn(testing_plugins::TestRect{{0.2f, 0.4f, 0.8f, 1.0f}},
                                  BoundingBox{{0, 0}, {10.0f, 5.0f}}, Transform{{x, y}}));
    }
  }
  const std::vector<EntityId> dragged(rects.begin() + 4950, rects.begin() + 4950 + kMoving);

  const auto frame = [&] {
    const auto start = std::chrono::steady_clock::now();
    (void)loop.tick_to_texture(world, camera, preview, target.colour(), 1.0f, kWidth, kHeight);
    (void)fence.read();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };

  for (int i = 0; i < 4; ++i) (void)frame();  // the camera settles, the pipelines are made
  std::vector<double> direct;
  for (int i = 0; i < kFrames; ++i) direct.push_back(frame());

  preview.selection = dragged;
  preview.dragging = true;
  const std::uint64_t before = loop.background_draws();
  std::vector<double> cached;
  for (int i = 0; i < kFrames; ++i) {
    for (const EntityId entity : dragged) {
      Transform moved = *world.get<Transform>(entity);
      moved.position.x += 1.0f;
      world.put(entity, moved);
    }
    cached.push_back(frame());
  }
  std::printf("drag_cache rects=%zu moving=%d frames=%d cached_ms=%.2f direct_ms=%.2f background_draws=%llu\n",
              rects.size(), kMoving, kFrames, median(cached), median(direct),
              static_cast<unsigned long long>(loop.background_draws() - before));
  return 0;
}
