// A view of 200 linked elements on a board of 1,000 and on one of 10,000: placing the badges
// should cost what is on screen, not what the board holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_link/factory.hpp>
#include <varkel_plugin_link/render_plugin.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_link::render::LinkRenderPlugin;
using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

constexpr int kInView = 200;
constexpr int kRounds = 2000;

// Microseconds per frame: the elements of the first row of 200 are in view, the rest below it.
double frame_us(int linked) {
  VoskWorld world;
  std::vector<EntityId> in_view;
  const varkel_plugin_link::factory::LinkFactory factory;
  for (int i = 0; i < linked; ++i) {
    const EntityId e = world.spawn_empty();
    world.put_all(e, Transform{{static_cast<float>(i % kInView) * 60, static_cast<float>(i / kInView) * 600}, {1, 1}, 0, 0},
                  BoundingBox{{0, 0}, {50, 50}});
    (void)factory.add_to_entity(world, e, Json{{"url", "https://web.example/" + std::to_string(i)}});
    if (i < kInView) in_view.push_back(e);
  }
  world.dirty.clear();
  LinkRenderPlugin plugin{[](std::string, auto, auto) {}};
  const varkel_renderer::camera::Camera camera{12000, 300, 6000, 100, 1};
  double best = 1e300;
  for (int repeat = 0; repeat < 5; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) plugin.gather(world, in_view, camera, nullptr, false);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, us / kRounds);
  }
  if (plugin.badges().size() != kInView) std::fprintf(stderr, "expected %d badges, got %zu\n", kInView, plugin.badges().size());
  return best;
}

}  // namespace

int main() {
  const double a = frame_us(1000);
  const double b = frame_us(10000);
  std::printf("link prepare linked=10000 a_us=%.2f b_us=%.2f ratio=%.2f\n", a, b, b / a);
  return 0;
}
