#pragma once
// How the overlay plugin presents itself to the board's registrar: an id and nothing else.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_overlay {

class OverlayPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "overlay"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& /*world*/,
                                 varkel_core::entity::EntityId /*entity*/) const override {
    return false;
  }
  void register_components(varkel_core::component_registry::ComponentRegistry& /*components*/) const override {}
};

}  // namespace varkel_plugin_overlay
