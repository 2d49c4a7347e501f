#pragma once
// How containers present themselves to the board: which entities are containers and the two
// records the kind brings. Containers are drawn by the shape kind.
#include <string_view>

#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_layout {

inline constexpr std::string_view kPluginId = "layout";

class LayoutPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Every entity with a LayoutContainer.
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  // "layout", then "layout-item".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
};

}  // namespace varkel_plugin_layout
