#pragma once
// How the grid plugin presents itself to the board's registrar.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_grid {

class GridPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "grid"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& /*world*/,
                                 varkel_core::entity::EntityId /*entity*/) const override {
    return false;
  }
  // One GridFactory.
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
};

}  // namespace varkel_plugin_grid
