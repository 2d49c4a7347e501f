#pragma once
// A table's grid, derived whenever it is needed from the boxes of its cells: each cell's box
// measures its row and column, spanning cells fill in tracks no single cell describes, and
// the smallest corner of all boxes is the table's origin. Grid lines are 1.5 wide and centred
// on the track boundaries, so a cell covering tracks of total size S has a box of S + 1.5.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_table/components.hpp>

namespace varkel_plugin_table::grid {

using components::TableCellMeta;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr float kGridLine = 1.5f;
inline constexpr float kHalfGridLine = 0.75f;
inline constexpr float kMinTrack = 40.0f;

struct TableLayout {
  std::vector<float> col_widths;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  std::vector<float> row_heights;
  friend bool operator==(const TableLayout&, const TableLayout&) = default;
};

// A cell with its slot as the layout sees it (which may differ from its TableCellMeta).
struct TableCell {
  EntityId entity;
  TableCellMeta slot;
  friend bool operator==(const TableCell&, const TableCell&) = default;
};
using CellList = std::vector<TableCell>;

// Per-track sums and counts of the cells' measured sizes.
struct TrackSums {
  std::vector<float> col_sums, row_sums;
  std::vector<std::uint32_t> col_counts, row_counts;
  TrackSums(std::size_t cols, std::size_t rows) : col_sums(cols), row_sums(rows), col_counts(cols), row_counts(rows) {}
  // Each track the average of its contributions, or 40 without any.
  [[nodiscard]] std::vector<float> averaged_cols() const;
  [[nodiscard]] std::vector<float> averaged_rows() const;
};

// The tracks as the cells show them right now: each the plain average of its cells' sizes (40
// without any), without the spanning pass, and the origin the smallest corner of the cells'
// boxes. None when no cell is measurable.
[[nodiscard]] std::optional<TableLayout> averaged_table_layout(const VoskWorld& world, const components::TableMeta& meta,
                                                               std::span<const TableCell> cells);

// The cell's span; 0 and none count as 1.
[[nodiscard]] components::TableCellSpan cell_span(const VoskWorld& world, EntityId cell);

// The table's cells with their slots: the group's list first, then every other member of
// the group. When the stored slots do not fill the grid exactly but the number of cells
// does, the cells are re-indexed by position (top to bottom, then left to right). Empty for
// a table above the track limit.
[[nodiscard]] CellList collect_table_cells(const VoskWorld& world, EntityId table, std::uint64_t rows,
                                           std::uint64_t cols);
// None when no cell is measurable (has a BoundingBox and a Transform), or above the limit.
[[nodiscard]] std::optional<TableLayout> compute_table_layout(const VoskWorld& world, std::uint64_t rows,
                                                              std::uint64_t cols, std::span<const TableCell> cells);
// One cell's measured size added to its row and column, along the axes where it does not span.
void add_track_contribution(const VoskWorld& world, EntityId cell, std::uint64_t row, std::uint64_t col,
                            TrackSums& sums, float width, float height);
// Rotation is not applied.
[[nodiscard]] BoundingBox table_cell_world_bounds(const VoskWorld& world, EntityId cell, const BoundingBox& local,
                                                  const Transform& transform);

struct CellBox {
  float center_x = 0.0f, center_y = 0.0f, width = 0.0f, height = 0.0f;
  friend bool operator==(const CellBox&, const CellBox&) = default;
};
// The span is cut at the grid's end.
[[nodiscard]] CellBox cell_span_layout(std::span<const float> col_widths, std::span<const float> row_heights,
                                       std::uint64_t col, float origin_x, float origin_y, std::uint64_t row,
                                       std::uint64_t col_span, std::uint64_t row_span);
// The grid line after track i; i must be inside the list.
[[nodiscard]] float table_boundary_position(std::span<const float> sizes, std::size_t i, float origin);
[[nodiscard]] float table_cell_center(std::span<const float> sizes, std::size_t i, float origin);
[[nodiscard]] float table_visual_extent(std::span<const float> sizes);
// The cells whose own slot is in the track; a span reaching into it from before does not count.
[[nodiscard]] std::vector<EntityId> get_track_cells(std::span<const TableCell> cells, bool is_row,
                                                    std::uint64_t index);
// Fits the cell's text box to its inner rectangle with a fixed font, before its text is edited.
void normalize_table_cell_textbox(VoskWorld& world, EntityId cell);

// The pieces every table operation starts from.
struct TableGrid {
  EntityId table;
  components::TableMeta meta;
  CellList cells;
  TableLayout layout;
};
// None without TableMeta, cells or a layout.
[[nodiscard]] std::optional<TableGrid> table_grid(const VoskWorld& world, EntityId table);

}  // namespace varkel_plugin_table::grid
