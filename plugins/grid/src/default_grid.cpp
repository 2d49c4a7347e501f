/*
 * Builds the three records of one grid entity and looks through a world for an entity that already
 * has the marker.
 */
#include <varkel_plugin_grid/default_grid.hpp>

#include <varkel_core/components/core_factories.hpp>
#include <varkel_plugin_grid/components.hpp>

namespace varkel_plugin_grid::default_grid {

std::vector<Json> records() {
  using namespace varkel_core::components;
  return {Json{{"type", components::kGridType}},
          Json{{"type", kBoundsType}, {"size", {10000000.0, 10000000.0}}},
          Json{{"type", kBackLayerType}}};
}

bool has_grid(const varkel_core::world::VoskWorld& world) {
  bool found = false;
  // The visit has no early stop; a world without a grid never runs the callback.
  world.each<components::Grid>([&found](varkel_core::entity::EntityId, const components::Grid&) { found = true; });
  return found;
}

}  // namespace varkel_plugin_grid::default_grid
