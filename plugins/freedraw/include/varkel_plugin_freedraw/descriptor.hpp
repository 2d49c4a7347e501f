#pragma once
// The freehand stroke to the board: the entities with a FreedrawGeometry, their record and
// bounds, the toolbar's colour of a selected stroke and its changes.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_freedraw {

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "freedraw";

class FreedrawPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // {"freedraw": {"color": "#RRGGBB"}}; none without a FreedrawGeometry.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // From update["freedraw"], else the update: "color" as RRGGBBAA, RRGGBB or RGB (red, green
  // and blue only). Every unlocked stroke is written back and marked, also without a colour.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_core::plugin_registry::Json& update) const override;
};

}  // namespace varkel_plugin_freedraw
