#pragma once
// How the button presents itself to the board: which entities are buttons, its record
// factory and its bounds, ahead of every other kind's.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_button {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "button";

class ButtonPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // ["button"] for a button, nothing for other entities.
  [[nodiscard]] Capabilities get_capabilities(varkel_core::world::VoskWorld& world,
                                                          varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // At the front of the list: a button carries a Geometry that other kinds' entries match too.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_button
