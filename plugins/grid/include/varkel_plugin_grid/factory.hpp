#pragma once
// The "grid" component: created by the board itself, so it is never written into
// documents, sync records or clipboards, and spawning it records no history.
#include <varkel_core/component_registry.hpp>

namespace varkel_plugin_grid::factory {

using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_base::json::Json;

class GridFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override;
  [[nodiscard]] bool suppresses_spawn_commit() const override { return true; }
  // The record's value is ignored. A missing entity fails with the world's error text.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Succeeds whether or not the entity has a grid.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
};

}  // namespace varkel_plugin_grid::factory
