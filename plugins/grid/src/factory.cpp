/*
 * Puts the Grid marker on an entity and takes it off again, turning a failed insert into a
 * component error.
 */
#include <varkel_plugin_grid/factory.hpp>

#include <varkel_plugin_grid/components.hpp>

namespace varkel_plugin_grid::factory {

using components::Grid;
using varkel_core::component_registry::ComponentError;

std::string_view GridFactory::component_type() const { return components::kGridType; }

ComponentResult GridFactory::add_to_entity(VoskWorld& world, EntityId entity, const Json& /*record*/) const {
  if (auto inserted = world.insert(entity, Grid{}); !inserted) {
    return std::unexpected(ComponentError::parse_error(varkel_core::world::to_string(inserted.error())));
  }
  return {};
}

ComponentResult GridFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  // An entity without the marker skips remove, and remove's own result is dropped, so the answer
  // is success either way.
  if (world.get<Grid>(entity) != nullptr) (void)world.remove<Grid>(entity);
  return {};
}

}  // namespace varkel_plugin_grid::factory
