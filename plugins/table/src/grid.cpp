/*
 * Works out a table's grid from its cells, because the sizes of rows and columns are not stored
 * but measured. table_grid ties the steps together: collect_table_cells finds the cells and
 * settles their slots, then compute_table_layout averages their boxes into track sizes and an
 * origin. The small geometry functions turn such sizes back into boxes, centres and boundaries.
 * Throughout, a track size excludes the grid line while a cell's box includes one, so kGridLine is
 * subtracted when measuring and added when placing.
 */
#include <varkel_plugin_table/grid.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_table::grid {
namespace {

using components::TableCellSpan;
using components::TableMeta;
using varkel_core::Vec2;
using varkel_core::components::EntityType;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::AutoFitMode;
using varkel_plugin_text::text_box::TextResizeMode;

// An entity that belongs to the table but whose slot may be missing or outside the grid; the
// position allows a slot to be derived from where it lies.
struct Candidate {
  EntityId entity;
  std::optional<TableCellMeta> meta;
  Vec2 position;
};

// NaN compares as equal to everything, so the order stays strict-weak on finite values.
bool before(float a, float b) { return a < b; }

// Ranges running past the last track are cut off there, so callers may pass an end beyond the
// sizes.
float sum_of(std::span<const float> sizes, std::size_t begin, std::size_t end) {
  float sum = 0.0f;
  for (std::size_t i = begin; i < end && i < sizes.size(); ++i) sum += sizes[i];
  return sum;
}

// A track nobody measured gets kMinTrack, which also avoids dividing by a count of zero.
std::vector<float> averaged(const std::vector<float>& sums, const std::vector<std::uint32_t>& counts) {
  std::vector<float> sizes(sums.size(), kMinTrack);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (counts[i] > 0) sizes[i] = std::max(sums[i] / static_cast<float>(counts[i]), kMinTrack);
  }
  return sizes;
}

// Spreads what a spanning cell measures over the tracks of its range no single cell measured.
void fill_unknown_tracks(std::vector<float>& sizes, const std::vector<std::uint32_t>& counts, std::uint64_t first,
                         std::uint64_t span, float measured) {
  // The cell's box covers its tracks plus one grid line, so only that one line comes off, however
  // many tracks it spans.
  const float target = std::max(measured - kGridLine, kMinTrack);
  float known = 0.0f;
  std::vector<std::size_t> unknown;
  for (std::uint64_t i = first; i < first + span && i < sizes.size(); ++i) {
    if (counts[i] > 0) {
      known += sizes[i];
    } else {
      unknown.push_back(i);
    }
  }
  if (unknown.empty()) return;
  // A cell measuring 100 without its grid line, over one known track of 40 and two unknown ones,
  // gives each unknown track 30. If the known tracks already use up the target, the result would
  // be zero or negative, hence the lower limit.
  const float each = std::max((target - known) / static_cast<float>(unknown.size()), kMinTrack);
  for (const std::size_t i : unknown) sizes[i] = each;
}

}  // namespace

std::vector<float> TrackSums::averaged_cols() const { return averaged(col_sums, col_counts); }
std::vector<float> TrackSums::averaged_rows() const { return averaged(row_sums, row_counts); }

// Raises a stored zero to 1, so callers can add the span to an index and always cover at least the
// cell's own track.
TableCellSpan cell_span(const VoskWorld& world, EntityId cell) {
  const auto* span = world.get<TableCellSpan>(cell);
  if (span == nullptr) return {};
  return {std::max<std::uint64_t>(span->row_span, 1), std::max<std::uint64_t>(span->col_span, 1)};
}

// Prefers the slots stored on the cells and falls back to their positions only when the stored
// slots do not fill the grid but the number of cells does. Tables with merged cells have fewer
// cells than slots and normally reach the last return, where the stored slots are used as they are
// and in the order found.
CellList collect_table_cells(const VoskWorld& world, EntityId table, std::uint64_t rows, std::uint64_t cols) {
  // Must come before the product below: it bounds both factors, and with them the size of the
  // vector allocated for the slots.
  if (!components::has_layout_size(TableMeta{rows, cols})) return {};
  const auto* members = world.get<GroupMembers>(table);
  const std::uint64_t slots = rows * cols;
  // Sized by what the board holds, never by the record's numbers alone.
  const std::size_t hint = std::min<std::size_t>(std::max<std::uint64_t>(slots, 8),
                                                 members != nullptr ? members->members.size() : 0);
  std::vector<Candidate> candidates;
  candidates.reserve(hint);
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> seen;
  seen.reserve(hint);

  const auto consider = [&](EntityId entity, Vec2 position) {
    // An entity can turn up in both passes below; it is judged once, at its first appearance.
    if (!seen.insert(entity).second) return;
    const auto* member = world.get<GroupMember>(entity);
    // The list on the table is not enough by itself: the entity must also point back to this
    // table.
    if (member == nullptr || member->group != table) return;
    const auto* meta = world.get<TableCellMeta>(entity);
    const auto* type = world.get<EntityType>(entity);
    if (meta == nullptr && (type == nullptr || type->kind != components::kTableCellKind)) return;
    candidates.push_back({entity, meta != nullptr ? std::optional(*meta) : std::nullopt, position});
  };
  if (members != nullptr) {
    for (const EntityId entity : members->members) {
      const auto* transform = world.get<Transform>(entity);
      consider(entity, transform != nullptr ? transform->position : Vec2{0.0f, 0.0f});
    }
  }
  // Picks up cells that name the table as their group but are absent from its member list.
  world.each<GroupMember, Transform>(
      [&](EntityId entity, const GroupMember&, const Transform& transform) { consider(entity, transform.position); });

  CellList indexed;
  for (const Candidate& candidate : candidates) {
    if (candidate.meta && candidate.meta->row < rows && candidate.meta->col < cols) {
      indexed.push_back({candidate.entity, *candidate.meta});
    }
  }
  // With no rows or no columns the list is empty here, and the divisions by cols further down are
  // never reached.
  if (slots == 0) return indexed;
  // As many valid slots as the grid has is not proof of a full grid: two cells may claim the same
  // slot, so each one is ticked off.
  if (indexed.size() == slots) {
    std::vector<bool> taken(slots, false);
    bool distinct = true;
    for (const TableCell& cell : indexed) {
      const std::uint64_t slot = cell.slot.row * cols + cell.slot.col;
      if (taken[slot]) distinct = false;
      taken[slot] = true;
    }
    if (distinct) {
      std::ranges::stable_sort(indexed, [](const TableCell& a, const TableCell& b) {
        return std::pair(a.slot.row, a.slot.col) < std::pair(b.slot.row, b.slot.col);
      });
      return indexed;
    }
  }
  if (candidates.size() == slots) {
    // Reading order, top to bottom and then left to right. Rows are told apart by exact y, so
    // cells of one row are expected to share the same y value.
    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
      if (before(a.position.y, b.position.y)) return true;
      if (before(b.position.y, a.position.y)) return false;
      return before(a.position.x, b.position.x);
    });
    CellList reindexed;
    reindexed.reserve(candidates.size());
    // In a table of 2 rows and 3 columns, the cell at i = 4 gets row 1, column 1.
    for (std::size_t i = 0; i < candidates.size(); ++i) reindexed.push_back({candidates[i].entity, {i / cols, i % cols}});
    return reindexed;
  }
  return indexed;
}

// Each axis is judged separately: a cell spanning two rows but one column still measures its
// column. A spanning cell says nothing about how its size divides among the tracks, so it is left
// out on that axis.
void add_track_contribution(const VoskWorld& world, EntityId cell, std::uint64_t row, std::uint64_t col,
                            TrackSums& sums, float width, float height) {
  const auto* span = world.get<TableCellSpan>(cell);
  const std::uint64_t col_span = span != nullptr ? span->col_span : 1;
  const std::uint64_t row_span = span != nullptr ? span->row_span : 1;
  if (col_span <= 1 && col < sums.col_sums.size()) {
    sums.col_sums[col] += std::max(width - kGridLine, kMinTrack);
    ++sums.col_counts[col];
  }
  if (row_span < 2 && row < sums.row_sums.size()) {
    sums.row_sums[row] += std::max(height - kGridLine, kMinTrack);
    ++sums.row_counts[row];
  }
}

// For a rectangle the size comes from its geometry, not from the stored bounds. With a = 80,
// scale.x -1.5 and position.x 100 the half width is 60, and the box runs from 40 to 160.
BoundingBox table_cell_world_bounds(const VoskWorld& world, EntityId cell, const BoundingBox& local,
                                    const Transform& transform) {
  if (const auto* geometry = world.get<Geometry>(cell); geometry != nullptr && geometry->kind == ShapeKind::Rect) {
    const float hw = geometry->a * std::fabs(transform.scale.x) / 2.0f;
    const float hh = geometry->b * std::fabs(transform.scale.y) / 2.0f;
    return {{transform.position.x - hw, transform.position.y - hh}, {transform.position.x + hw, transform.position.y + hh}};
  }
  return local.to_world(transform.position, transform.scale);
}

// Goes over the cells twice. Cells of a single track set the averages first; only then are
// spanning cells used, and only for tracks that have no measurement yet, so a merged cell never
// overrides a size measured directly.
std::optional<TableLayout> compute_table_layout(const VoskWorld& world, std::uint64_t rows, std::uint64_t cols,
                                                std::span<const TableCell> cells) {
  if (!components::has_layout_size(TableMeta{rows, cols})) return std::nullopt;
  TrackSums sums(cols, rows);
  // Infinity marks that no cell has been measured; if it is still there after the loop, there is
  // no origin and no layout.
  float origin_x = std::numeric_limits<float>::infinity();
  float origin_y = std::numeric_limits<float>::infinity();
  const auto measured = [&world](EntityId cell) -> std::optional<BoundingBox> {
    const auto* box = world.get<BoundingBox>(cell);
    const auto* transform = world.get<Transform>(cell);
    if (box == nullptr || transform == nullptr) return std::nullopt;
    return table_cell_world_bounds(world, cell, *box, *transform);
  };
  for (const TableCell& cell : cells) {
    const auto box = measured(cell.entity);
    if (!box) continue;
    if (box->min.x < origin_x) origin_x = box->min.x;
    if (box->min.y < origin_y) origin_y = box->min.y;
    add_track_contribution(world, cell.entity, cell.slot.row, cell.slot.col, sums, box->max.x - box->min.x,
                           box->max.y - box->min.y);
  }
  if (!std::isfinite(origin_x) || !std::isfinite(origin_y)) return std::nullopt;

  TableLayout layout{std::vector<float>(cols, 0.0f), origin_x, origin_y, std::vector<float>(rows, 0.0f)};
  for (std::size_t c = 0; c < cols; ++c) {
    if (sums.col_counts[c] > 0) layout.col_widths[c] = sums.col_sums[c] / static_cast<float>(sums.col_counts[c]);
  }
  for (std::size_t r = 0; r < rows; ++r) {
    if (sums.row_counts[r] > 0) layout.row_heights[r] = sums.row_sums[r] / static_cast<float>(sums.row_counts[r]);
  }
  for (const TableCell& cell : cells) {
    const auto box = measured(cell.entity);
    if (!box) continue;
    const auto span = cell_span(world, cell.entity);
    // The counts are not updated by the fill, so when several spanning cells cover the same
    // unmeasured track, the last one decides its size.
    if (span.col_span > 1) {
      fill_unknown_tracks(layout.col_widths, sums.col_counts, cell.slot.col, span.col_span, box->max.x - box->min.x);
    }
    if (span.row_span > 1) {
      fill_unknown_tracks(layout.row_heights, sums.row_counts, cell.slot.row, span.row_span, box->max.y - box->min.y);
    }
  }
  // Tracks that neither pass could measure are still 0 here and are raised to the minimum.
  for (float& width : layout.col_widths) width = std::max(width, kMinTrack);
  for (float& height : layout.row_heights) height = std::max(height, kMinTrack);
  return layout;
}

// A simpler variant of compute_table_layout without the second pass: a track covered only by
// spanning cells gets kMinTrack instead of a share of their size.
std::optional<TableLayout> averaged_table_layout(const VoskWorld& world, const TableMeta& meta,
                                                std::span<const TableCell> cells) {
  if (!components::has_layout_size(meta)) return std::nullopt;
  TrackSums sums(meta.cols, meta.rows);
  TableLayout layout{{}, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), {}};
  for (const TableCell& cell : cells) {
    const auto* local = world.get<BoundingBox>(cell.entity);
    const auto* transform = world.get<Transform>(cell.entity);
    if (local == nullptr || transform == nullptr) continue;
    const BoundingBox box = table_cell_world_bounds(world, cell.entity, *local, *transform);
    layout.origin_x = std::min(layout.origin_x, box.min.x);
    layout.origin_y = std::min(layout.origin_y, box.min.y);
    add_track_contribution(world, cell.entity, cell.slot.row, cell.slot.col, sums, box.max.x - box.min.x,
                           box.max.y - box.min.y);
  }
  if (!std::isfinite(layout.origin_x) || !std::isfinite(layout.origin_y)) return std::nullopt;
  layout.col_widths = sums.averaged_cols();
  layout.row_heights = sums.averaged_rows();
  return layout;
}

// With widths 100, 50 and 70, column 1 and a span of 5, the span is cut to the 2 tracks left,
// giving w = 120. The centre lies 100 + 60 past the origin and half a grid line, and the box is
// 120 plus a grid line wide. Neighbouring boxes thus overlap by exactly one grid line.
CellBox cell_span_layout(std::span<const float> col_widths, std::span<const float> row_heights, std::uint64_t col,
                         float origin_x, float origin_y, std::uint64_t row, std::uint64_t col_span,
                         std::uint64_t row_span) {
  const auto effective = [](std::uint64_t span, std::uint64_t index, std::size_t count) -> std::uint64_t {
    // An index outside the grid covers no tracks, and this also keeps count - index from wrapping
    // around.
    if (index >= count) return 0;
    return std::min<std::uint64_t>(std::max<std::uint64_t>(span, 1), count - index);
  };
  const std::uint64_t cs = effective(col_span, col, col_widths.size());
  const std::uint64_t rs = effective(row_span, row, row_heights.size());
  const float w = sum_of(col_widths, col, col + cs);
  const float h = sum_of(row_heights, row, row + rs);
  return {origin_x + kHalfGridLine + sum_of(col_widths, 0, col) + w / 2.0f,
          origin_y + kHalfGridLine + sum_of(row_heights, 0, row) + h / 2.0f, w + kGridLine, h + kGridLine};
}

// The line after track i, hence i + 1 sizes: with sizes 100 and 50, boundary 0 lies 100 past the
// first half line.
float table_boundary_position(std::span<const float> sizes, std::size_t i, float origin) {
  return origin + kHalfGridLine + sum_of(sizes, 0, i + 1);
}

// Index i must be a valid track, since sizes[i] is read without a check.
float table_cell_center(std::span<const float> sizes, std::size_t i, float origin) {
  return origin + kHalfGridLine + sum_of(sizes, 0, i) + sizes[i] / 2.0f;
}

// Each track brings its own line and the outer edge needs one more half on both sides, which is
// why a single grid line is added to the sum of the sizes.
float table_visual_extent(std::span<const float> sizes) { return sum_of(sizes, 0, sizes.size()) + kGridLine; }

// Lists cells that start in the track; one reaching into it by its span from an earlier track is
// not included.
std::vector<EntityId> get_track_cells(std::span<const TableCell> cells, bool is_row, std::uint64_t index) {
  std::vector<EntityId> out;
  for (const TableCell& cell : cells) {
    if ((is_row ? cell.slot.row : cell.slot.col) == index) out.push_back(cell.entity);
  }
  return out;
}

// Fits a cell's text box to the inside of its shape and forces the settings a table cell relies
// on: fixed font, clipping, several lines and no offset. Fields are written only when they differ,
// so calling it again on a settled cell does not trigger another text layout.
void normalize_table_cell_textbox(VoskWorld& world, EntityId cell) {
  const auto* geometry = world.get<Geometry>(cell);
  if (geometry == nullptr) return;
  float inner_w = 0.0f, inner_h = 0.0f;
  if (geometry->kind == ShapeKind::Rect) {
    const auto* stroke = world.get<PolylineGeometry>(cell);
    const float t = stroke != nullptr ? std::max(stroke->thickness, 0.0f) : 0.0f;
    const auto* transform = world.get<Transform>(cell);
    const Vec2 scale = transform != nullptr ? transform->scale : Vec2{1.0f, 1.0f};
    // The stroke is taken off before scaling. With a = 100, thickness 2 and scale.x -2, the inner
    // width is 98 * 2 = 196.
    inner_w = std::max(geometry->a - t, 0.0f) * std::fabs(scale.x);
    inner_h = std::max(geometry->b - t, 0.0f) * std::fabs(scale.y);
  } else {
    const auto size = geometry->bounds();
    inner_w = size[0];
    inner_h = size[1];
  }
  auto* box = world.get_mut<TextBoxContent>(cell);
  if (box == nullptr) return;
  bool changed = false;
  const auto set = [&changed](auto& field, auto value) {
    field = value;
    changed = true;
  };
  if (std::fabs(box->width - inner_w) > std::numeric_limits<float>::epsilon()) set(box->width, inner_w);
  if (!box->height || *box->height != inner_h) set(box->height, std::optional<float>{inner_h});
  if (box->contentOffset != std::pair{0.0f, 0.0f}) set(box->contentOffset, std::pair{0.0f, 0.0f});
  if (box->autoFit != AutoFitMode::None) set(box->autoFit, AutoFitMode::None);
  if (box->resizeMode != TextResizeMode::FixedFont) set(box->resizeMode, TextResizeMode::FixedFont);
  if (!box->overflowClip) set(box->overflowClip, true);
  if (box->singleLine) set(box->singleLine, false);
  // While the text is being edited the scroll position is left alone, so it does not jump under
  // the user.
  if (!box->isEditing && std::fabs(box->scrollOffset) > 0.01f) set(box->scrollOffset, 0.0f);
  if (!changed) return;
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(cell);
}

// Gives nullopt for an entity that is not a table, a table without usable cells, one over the
// track limit, or one whose cells have no bounds or transform. A returned grid therefore has at
// least one cell and one size for each track.
std::optional<TableGrid> table_grid(const VoskWorld& world, EntityId table) {
  const auto* meta = world.get<TableMeta>(table);
  if (meta == nullptr) return std::nullopt;
  CellList cells = collect_table_cells(world, table, meta->rows, meta->cols);
  if (cells.empty()) return std::nullopt;
  auto layout = compute_table_layout(world, meta->rows, meta->cols, cells);
  if (!layout) return std::nullopt;
  return TableGrid{table, *meta, std::move(cells), std::move(*layout)};
}

}  // namespace varkel_plugin_table::grid
