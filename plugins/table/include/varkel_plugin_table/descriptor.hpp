#pragma once
// How the table kind presents itself to the board: which entities are tables and cells, the
// three records and two bounds providers it brings, and the options the toolbar shows for a
// selected cell. It draws nothing: cells are shapes, drawn by the shape kinds and the text.
#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_table {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "table";

class TablePluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink while a cell's text is edited.
  explicit TablePluginDescriptor(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Tables and their cells.
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // A cell with a text box and a placement: {"text": its text options with the box's area on
  // the board, "tableCellMeta": its slot and span, "groupId": its table}; none otherwise.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // A cell: ["table", "shape", "text"]; a table: ["table"].
  [[nodiscard]] Capabilities get_capabilities(varkel_core::world::VoskWorld& world,
                                                          varkel_core::entity::EntityId entity) const override;
  // "table.meta", "table.cell", "table.cell.span".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // In front of every provider registered before, so that a cell (a shape too) is the
  // table's: the cell entry first, then the table entry.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;

 private:
  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_table
