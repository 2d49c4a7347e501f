#pragma once
// The board's top-level elements as the application lists them: new elements marked as
// such, each listed with its kind, and the table-cell questions the selection's menu asks.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_session::elements {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

struct EntityInfo {
  std::string kind;
  std::optional<std::string> title;
  std::optional<std::string> notes;
  std::optional<std::string> link_url;
  // The synced id, else the local id's bits.
  std::uint64_t id = 0;
  friend bool operator==(const EntityInfo&, const EntityInfo&) = default;
};

// Marks every unmarked top-level entity that carries a record some kind of the registry claims
// as an element's, unless its kind is a table cell or its kind's factory says otherwise.
void mark_elements(VoskWorld& world, const varkel_core::component_registry::ComponentRegistry* registry);

// Every marked top-level selectable element with a kind, its entity type's or the one the
// registry's kinds claim it by, in the world's order; table cells are not listed.
[[nodiscard]] std::vector<EntityInfo> element_list(const VoskWorld& world,
                                                   const varkel_core::component_registry::ComponentRegistry* registry);

// A cell's place in its table; spans of 0 count as 1.
struct CellPlace {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::uint32_t row_span = 1;
  std::uint32_t column_span = 1;
};

// Whether the cells tile exactly the rectangle that encloses them.
[[nodiscard]] bool cells_cover_rectangle(std::span<const CellPlace> cells);

// The place of an entity that is a cell of a table; none for anything else. The table
// element provides it.
using TableCellLookup = std::function<std::optional<CellPlace>(const VoskWorld&, EntityId)>;

struct TableCellTests {
  bool cells_mergeable = false;
  bool single_table_cell = false;
};

// Two or more selected: every one a cell of a table and together a full rectangle. Exactly
// one: a table cell, or a member of a table.
[[nodiscard]] TableCellTests table_cell_tests(const VoskWorld& world, std::span<const EntityId> selection,
                                              const TableCellLookup& lookup);

}  // namespace varkel_session::elements
