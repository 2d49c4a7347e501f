#pragma once
// The pen stroke to the board: the entities with a PenGeometry, their record and bounds, the
// toolbar's options of a selected stroke and its changes.
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_pen_element {

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "pen-element";

class PenElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // {"pen": {"color": "#RRGGBB", "thickness"}}; none without a PenGeometry.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // From update["pen"], else update["stroke"], else the update: "color" (six digits make the
  // stroke opaque) and "thickness".
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_core::plugin_registry::Json& update) const override;
};

}  // namespace varkel_plugin_pen_element
