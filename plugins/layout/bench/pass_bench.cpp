// The layout pass on a board of 100 containers in automatic flow with 100 items each. Prints
//   layout pass containers=100 items=10000 full_us=<t> one_us=<t> ratio=<one_us/full_us>
// one: the pass after one item of one container changed size; full: a pass that refreshes
// every container, in the same run; each the median of 11 samples.
// Goal ratio <= 0.02: a change costs its container, not the board.
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_layout/factory.hpp>
#include <varkel_plugin_layout/system.hpp>

namespace {

constexpr int kContainers = 100;
constexpr int kItems = 100;
constexpr int kSamples = 11;

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
namespace components = varkel_core::components;

// Containers in rows of ten, 1,200 apart, each holding its items of 80 × 60.
struct Board {
  std::vector<EntityId> items;
  varkel_plugin_layout::system::LayoutSystem system;
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;

  Board() {
    const varkel_plugin_layout::factory::LayoutComponentFactory containers;
    const varkel_plugin_layout::factory::LayoutItemComponentFactory links;
    for (int c = 0; c < kContainers; ++c) {
      components::Transform placed;
      placed.position = {static_cast<float>(c % 10) * 1200.0f, static_cast<float>(c / 10) * 1200.0f};
      const EntityId container = world.spawn(placed, components::BoundingBox{{-500, -500}, {500, 500}});
      (void)containers.add_to_entity(world, container, Json{{"type", "layout"}, {"mode", "grid"}});
      for (int i = 0; i < kItems; ++i) {
        const EntityId item = world.spawn(components::Transform{}, components::BoundingBox{{-40, -30}, {40, 30}});
        (void)links.add_to_entity(world, item, Json{{"container", container.to_bits()}, {"order", i}});
        items.push_back(item);
      }
    }
    settle();
  }
  void pass() {
    system.update(world, preview);
    world.dirty.clear();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) pass();
  }
};

}  // namespace

int main() {
  Board board;
  std::vector<double> one, full;
  for (int s = 0; s < kSamples; ++s) {
    const EntityId item = board.items[static_cast<std::size_t>(s) * 731 % board.items.size()];
    const float half = s % 2 == 0 ? 60.0f : 40.0f;
    *board.world.get_mut<components::BoundingBox>(item) = components::BoundingBox{{-half, -30}, {half, 30}};
    board.world.dirty.mark_component_changed<components::BoundingBox>(item);
    one.push_back(varkel_base::testing::time_us([&] { board.pass(); }));
    board.settle();
    board.world.dirty.all_changed = true;
    full.push_back(varkel_base::testing::time_us([&] { board.pass(); }));
    board.settle();
  }
  const double full_us = varkel_base::testing::median(full), one_us = varkel_base::testing::median(one);
  std::printf("layout pass containers=%d items=%d full_us=%.1f one_us=%.1f ratio=%.4f\n", kContainers,
              kContainers * kItems, full_us, one_us, full_us > 0.0 ? one_us / full_us : 0.0);
  return 0;
}
