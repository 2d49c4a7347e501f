// The layout plugin's two summary lines, each time the median of 11 samples.
//
//   layout pass containers=100 items=10000 full_us=<t> one_us=<t> ratio=<one_us/full_us>
// The layout pass on 100 containers in automatic flow with 100 items each: one, the pass after
// one item of one container changed size; full, a pass that refreshes every container.
// Goal ratio <= 0.02: a change costs its container, not the board.
//
//   layout drag items=1000 first_us=<t> move_us=<t> ratio=<move_us/first_us>
// A rectangle dragged over a container of 1,000 items: the drag slot's update and the layout
// pass of the frame, for the first move over the container (which gathers its items once for
// the drag and opens the gap) and for a later move within the same slot.
// Goal ratio <= 0.1: a move costs the pointer, not the items.
#include <cstdio>
#include <memory>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_layout/drag.hpp>
#include <varkel_plugin_layout/factory.hpp>
#include <varkel_plugin_layout/system.hpp>

namespace {

constexpr int kContainers = 100;
constexpr int kItems = 100;
constexpr int kDragItems = 1000;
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

// A drag over one large container.
struct Drag {
  varkel_core::bounds_provider_registry::BoundsProviderRegistry registry;
  varkel_core::tools::tool_input::InputState input;
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;
  varkel_plugin_layout::system::LayoutSystem system;
  varkel_core::tools::ToolContext ctx{world, input, registry, preview};
  EntityId dragged;

  Drag() {
    registry.register_matcher(
        [](const varkel_core::world::VoskWorld& w, EntityId e) { return w.get<components::BoundingBox>(e) != nullptr; },
        std::make_shared<components::bounds_provider::BoundsProvider>());
    const EntityId container = world.spawn(components::Transform{}, components::BoundingBox{{-2000, -2000}, {2000, 2000}});
    (void)varkel_plugin_layout::factory::LayoutComponentFactory{}.add_to_entity(
        world, container, Json{{"type", "layout"}, {"mode", "grid"}});
    for (int i = 0; i < kDragItems; ++i) {
      const EntityId item = world.spawn(components::Transform{}, components::BoundingBox{{-40, -30}, {40, 30}});
      (void)varkel_plugin_layout::factory::LayoutItemComponentFactory{}.add_to_entity(
          world, item, Json{{"container", container.to_bits()}, {"order", i}});
    }
    components::Transform outside;
    outside.position = {5000, 0};
    dragged = world.spawn(outside, components::BoundingBox{{-40, -30}, {40, 30}});
    for (int i = 0; i < 3; ++i) frame();
  }
  void frame() {
    system.update(world, preview);
    world.dirty.clear();
  }
  // The slot's update and the frame after a pointer move to (x, y).
  double move(float x, float y) {
    input.world_position = {x, y};
    return varkel_base::testing::time_us([&] {
      varkel_plugin_layout::drag::update_drag_preview(ctx);
      frame();
    });
  }
};

void pass_line() {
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
  }

void drag_line() {
  Drag drag;
  std::vector<double> first, later;
  for (int s = 0; s < kSamples; ++s) {
    drag.input.world_position = {5000, 0};
    const EntityId ids[] = {drag.dragged};
    varkel_plugin_layout::drag::init_drag_preview(drag.ctx, ids);
    first.push_back(drag.move(-100, 0));
    later.push_back(drag.move(-101, 0));
    varkel_plugin_layout::drag::clear_drag_preview(drag.ctx);
    for (int i = 0; i < 3; ++i) drag.frame();
  }
  const double first_us = varkel_base::testing::median(first), move_us = varkel_base::testing::median(later);
  std::printf("layout drag items=%d first_us=%.1f move_us=%.1f ratio=%.4f\n", kDragItems, first_us, move_us,
              first_us > 0.0 ? move_us / first_us : 0.0);
  }

}  // namespace

int main() {
  pass_line();
  drag_line();
  return 0;
}
