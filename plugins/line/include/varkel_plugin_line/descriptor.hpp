#pragma once
// How connectors present themselves to the board: which entities are connectors and the three
// records they are read from. Their bounds and handles are the line-element kind's.
#include <optional>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_line {

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "line";

class LinePluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Lines, but not a shape's outline: an entity with a shape Geometry is the shape's.
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  // "line", then "line.label", then "line.binding".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // The connector's style (and its label's text options while the label is edited).
  [[nodiscard]] std::optional<varkel_base::json::Json> get_options(varkel_core::world::VoskWorld& world,
                                                                   varkel_core::entity::EntityId entity) const override;
  // The panel's changes applied to every selected connector, each one undoable.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_base::json::Json& update) const override;
};

}  // namespace varkel_plugin_line
