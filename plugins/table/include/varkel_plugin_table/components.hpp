#pragma once
// A table is a group of rectangle shapes with inline text: the table entity carries its
// number of rows and columns, every cell the slot of its top-left corner and, when it covers
// more than one slot, its span. Column widths and row heights are never stored.
#include <cstdint>
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_table::components {

inline constexpr std::string_view kTableMetaType = "table.meta";
inline constexpr std::string_view kTableCellType = "table.cell";
inline constexpr std::string_view kTableCellSpanType = "table.cell.span";
inline constexpr std::string_view kTableKind = "table";
inline constexpr std::string_view kTableCellKind = "table-cell";

// A table with more tracks than this on an axis keeps its record as read but has no layout:
// every grid structure is sized by tracks, and the record comes from other users.
inline constexpr std::uint64_t kMaxTracks = 1000;

struct TableMeta {
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
  friend bool operator==(const TableMeta&, const TableMeta&) = default;
};

struct TableCellMeta {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  friend bool operator==(const TableCellMeta&, const TableCellMeta&) = default;
};

// Wherever a span is laid out, 0 counts as 1.
struct TableCellSpan {
  std::uint64_t row_span = 1;
  std::uint64_t col_span = 1;
  friend bool operator==(const TableCellSpan&, const TableCellSpan&) = default;
};

// Whether both axes are within kMaxTracks.
[[nodiscard]] bool has_layout_size(const TableMeta& meta);

// The entity's kind is "table".
[[nodiscard]] bool is_table_entity(const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity);
// The entity's kind is "table-cell", or it is a member of a table's group.
[[nodiscard]] bool is_table_cell_entity(const varkel_core::world::VoskWorld& world,
                                        varkel_core::entity::EntityId entity);

}  // namespace varkel_plugin_table::components
