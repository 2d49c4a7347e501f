/*
 * Turns two table edits, inserting a row or column and merging a selection, into lists of world
 * commands for the caller to apply. Both read the present cells and track sizes through
 * table_grid, work out the new boxes with cell_span_layout, and rewrite the table's member list to
 * match the cells spawned or despawned. The world's components are only read here, so a refused
 * edit leaves nothing to undo. An empty list means the edit does not apply.
 */
#include <varkel_plugin_table/edit.hpp>

#include <algorithm>
#include <numeric>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_plugin_table/resize.hpp>
#include <varkel_plugin_table/tool.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_table::edit {
namespace {

using components::TableCellMeta;
using components::TableCellSpan;
using components::TableMeta;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::SuppressInlineText;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::world_command::Despawn;
using varkel_core::world_command::SetComponent;
using varkel_core::world_command::Spawn;

Json pair(float a, float b) { return Json::array({from_f32(a), from_f32(b)}); }

// A component the source lacks is left off the target as well, so the copy has the same gaps as
// the cell.
template <class T>
void copy_component(const VoskWorld& from, EntityId source, VoskWorld& to, EntityId target) {
  if (const auto* value = from.get<T>(source)) (void)to.insert(target, *value);
}

// The cell's "shape" record as it will read once placed on the box: worked out on a copy of
// the components the record is written from, so that the world itself changes only when the
// edit's commands are applied.
std::optional<Json> placed_shape_record(const VoskWorld& world, EntityId cell, const grid::CellBox& box,
                                        Vec2 text_size) {
  VoskWorld scratch;
  const EntityId copy = scratch.spawn_empty();
  copy_component<Transform>(world, cell, scratch, copy);
  copy_component<BoundingBox>(world, cell, scratch, copy);
  copy_component<EntityType>(world, cell, scratch, copy);
  copy_component<ZIndex>(world, cell, scratch, copy);
  copy_component<SuppressInlineText>(world, cell, scratch, copy);
  // The scratch world holds nothing but what is copied here: a component missing from this list is
  // invisible both to place_cell and to the factory that writes the record.
  copy_component<varkel_plugin_shape_element::components::Geometry>(world, cell, scratch, copy);
  copy_component<varkel_plugin_shape_element::components::Fill>(world, cell, scratch, copy);
  copy_component<varkel_plugin_line_element::components::PolylineGeometry>(world, cell, scratch, copy);
  copy_component<varkel_plugin_text::components::TextBoxContent>(world, cell, scratch, copy);
  resize::place_cell(scratch, copy, {box.center_x, box.center_y}, {box.width, box.height}, text_size);
  return varkel_plugin_shape::factory::ShapeFactory{}.to_sync_value(scratch, copy);
}

// The text area is the box less one grid line on each axis, and never smaller than kMinTrack, so a
// tiny cell still gets a usable size.
Vec2 text_size_of(const grid::CellBox& box) {
  return {std::max(box.width - grid::kGridLine, grid::kMinTrack), std::max(box.height - grid::kGridLine, grid::kMinTrack)};
}

WorldCommand set(EntityId entity, Json record) { return {SetComponent{entity, std::move(record)}}; }

Json members_record(Json members) { return Json{{"type", "group.members"}, {"members", std::move(members)}}; }

Json span_record(const TableCellSpan& span) {
  return Json{{"type", components::kTableCellSpanType}, {"rowSpan", span.row_span}, {"colSpan", span.col_span}};
}

// A cell's slot and span on the grid after the insertion of a track at `slot`.
struct Shifted {
  grid::TableCell cell;
  TableCellSpan span;
};

// A cell that starts before the slot and reaches past it grows by one track; a cell at or after
// the slot moves by one. Take a cell at row 1 with a row span of 2: inserting at slot 2 makes its
// span 3, inserting at slot 1 moves it to row 2, and inserting at slot 3 leaves it alone.
Shifted shift(const VoskWorld& world, const grid::TableCell& cell, bool is_row, std::uint64_t slot) {
  Shifted out{cell, grid::cell_span(world, cell.entity)};
  std::uint64_t& index = is_row ? out.cell.slot.row : out.cell.slot.col;
  std::uint64_t& span = is_row ? out.span.row_span : out.span.col_span;
  if (index < slot && slot < index + span) ++span;
  if (index >= slot) ++index;
  return out;
}

}  // namespace

// Works on a copy of the track sizes: the new track is put in first, then the cells are shifted,
// placed on the grown grid, and the slots still empty in the new track are filled with new cells.
// The origin stays put, so inserting at slot 0 pushes the other cells right or down.
std::vector<WorldCommand> add_table_track(const VoskWorld& world, EntityId table, bool is_row,
                                          std::optional<std::uint64_t> index) {
  const auto grid = grid::table_grid(world, table);
  if (!grid) return {};
  const std::uint64_t tracks = is_row ? grid->meta.rows : grid->meta.cols;
  // The grown table must still fit the limit that has_layout_size sets, or it could no longer be
  // laid out.
  if (tracks >= components::kMaxTracks) return {};
  // A missing index, or one past the end, appends. An index equal to the track count is valid and
  // means the same.
  const std::uint64_t slot = index && *index <= tracks ? *index : tracks;

  std::vector<float> widths = grid->layout.col_widths;
  std::vector<float> heights = grid->layout.row_heights;
  std::vector<float>& sizes = is_row ? heights : widths;
  const float average = std::accumulate(sizes.begin(), sizes.end(), 0.0f) /
                        static_cast<float>(std::max<std::size_t>(sizes.size(), 1));
  const float fresh = is_row ? tool::kNewRowHeight : tool::kNewColumnWidth;
  // The new track takes the average size of its neighbours on the axis: rows of 40 and 60 get a
  // new row of 50. If the average is not above kMinTrack, the tool's default size is used instead.
  sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(slot), average > grid::kMinTrack ? average : fresh);
  const TableMeta grown{grid->meta.rows + (is_row ? 1 : 0), grid->meta.cols + (is_row ? 0 : 1)};
  const float origin_x = grid->layout.origin_x, origin_y = grid->layout.origin_y;

  std::vector<WorldCommand> commands;
  std::vector<Shifted> shifted;
  shifted.reserve(grid->cells.size());
  // The slots of the new track that a cell already covers after the change.
  std::vector<bool> covered(is_row ? grown.cols : grown.rows, false);
  for (const grid::TableCell& cell : grid->cells) {
    const Shifted moved = shift(world, cell, is_row, slot);
    if (moved.cell.slot != cell.slot) {
      commands.push_back(set(cell.entity, Json{{"type", components::kTableCellType},
                                               {"row", moved.cell.slot.row},
                                               {"col", moved.cell.slot.col}}));
    }
    // The span travels in its own record, because the slot record above carries only row and col.
    if (moved.span != grid::cell_span(world, cell.entity)) commands.push_back(set(cell.entity, span_record(moved.span)));
    const std::uint64_t first = is_row ? moved.cell.slot.row : moved.cell.slot.col;
    const std::uint64_t span = is_row ? moved.span.row_span : moved.span.col_span;
    // Only a cell that shift() has widened can pass this test, since a moved cell now starts at
    // least one past the slot. In a new row, a widened cell at column 1 with a column span of 2
    // marks columns 1 and 2, and no new cells are spawned there.
    if (first <= slot && slot < first + span) {
      const std::uint64_t across = is_row ? moved.cell.slot.col : moved.cell.slot.row;
      const std::uint64_t across_span = is_row ? moved.span.col_span : moved.span.row_span;
      // The second bound keeps a span that runs beyond the grid from writing outside the vector.
      for (std::uint64_t i = across; i < across + across_span && i < covered.size(); ++i) covered[i] = true;
    }
    shifted.push_back(moved);
  }

  // Single cells keep their size and only need a new position. A spanning cell may have gained a
  // track, so its shape record is rebuilt for the new box as well.
  for (const Shifted& moved : shifted) {
    const auto box = grid::cell_span_layout(widths, heights, moved.cell.slot.col, origin_x, origin_y,
                                            moved.cell.slot.row, moved.span.col_span, moved.span.row_span);
    if (moved.span.row_span > 1 || moved.span.col_span > 1) {
      if (auto shape = placed_shape_record(world, moved.cell.entity, box, text_size_of(box))) {
        commands.push_back(set(moved.cell.entity, std::move(*shape)));
      }
    }
    commands.push_back(set(moved.cell.entity, Json{{"type", "transform"}, {"position", pair(box.center_x, box.center_y)}}));
  }

  Json members = Json::array();
  if (const auto* group = world.get<GroupMembers>(table)) {
    for (const EntityId member : group->members) members.push_back(varkel_core::entity::to_json(member));
  }
  for (std::uint64_t i = 0; i < covered.size(); ++i) {
    if (covered[i]) continue;
    const std::uint64_t r = is_row ? slot : i;
    const std::uint64_t c = is_row ? i : slot;
    // The id is reserved now so that the member list and the spawn command can both name the cell
    // before it exists.
    const EntityId cell = world.reserve_entity();
    members.push_back(varkel_core::entity::to_json(cell));
    // The box is one grid line larger than its track on each axis, as in cell_span_layout, so that
    // neighbouring cells share the line between them.
    commands.push_back({Spawn{cell, tool::new_cell_records(table, r, c, grid::table_cell_center(widths, c, origin_x),
                                                           grid::table_cell_center(heights, r, origin_y),
                                                           widths[c] + grid::kGridLine, heights[r] + grid::kGridLine)}});
  }

  const float w = grid::table_visual_extent(widths);
  const float h = grid::table_visual_extent(heights);
  commands.push_back(
      set(table, Json{{"type", components::kTableMetaType}, {"rows", grown.rows}, {"cols", grown.cols}}));
  commands.push_back(set(table, members_record(std::move(members))));
  // The table's position is its centre, so a grown table must move by half of what it gained even
  // though its origin is fixed.
  commands.push_back(set(table, Json{{"type", "transform"}, {"position", pair(origin_x + w / 2.0f, origin_y + h / 2.0f)}}));
  commands.push_back(set(table, Json{{"type", "bounds"}, {"size", pair(w, h)}}));
  return commands;
}

// Accepts cells only if their areas add up to the rectangle that encloses them. Cells at (0,0),
// (0,1) and (1,0) have area 3 in a block of 4 and are refused; so is one cell listed twice, with
// area 2 in a block of 1. The result names the cell at the top left corner by its index in the
// input.
std::optional<MergeBlock> merge_block(std::span<const MergeCell> cells) {
  if (cells.empty()) return std::nullopt;
  // A span of 0 counts as 1, which also keeps the subtraction of 1 below from wrapping around.
  const auto span_of = [](std::uint64_t span) { return std::max<std::uint64_t>(span, 1); };
  std::uint64_t top = cells.front().row, left = cells.front().col, bottom = 0, right = 0, area = 0;
  for (const MergeCell& cell : cells) {
    if (cell.table != cells.front().table) return std::nullopt;
    // Records from other users: a slot or span no grid can hold merges nothing, and keeps the
    // sums below from overflowing.
    if (std::max({cell.row, cell.col, cell.row_span, cell.col_span}) > components::kMaxTracks) return std::nullopt;
    top = std::min(top, cell.row);
    left = std::min(left, cell.col);
    bottom = std::max(bottom, cell.row + span_of(cell.row_span) - 1);
    right = std::max(right, cell.col + span_of(cell.col_span) - 1);
    area += span_of(cell.row_span) * span_of(cell.col_span);
  }
  // The index 0 is only a filler; the real anchor is looked up once the area has matched.
  const MergeBlock block{0, top, left, bottom - top + 1, right - left + 1};
  if (area != block.rows * block.cols) return std::nullopt;
  const auto anchor = std::ranges::find_if(cells, [&](const MergeCell& cell) { return cell.row == top && cell.col == left; });
  if (anchor == cells.end()) return std::nullopt;
  return MergeBlock{static_cast<std::size_t>(anchor - cells.begin()), top, left, block.rows, block.cols};
}

// The cell at the top left corner survives and takes over the whole block, while the others are
// despawned. Their text is not carried over to it.
std::vector<WorldCommand> merge_table_cells(const VoskWorld& world, std::span<const EntityId> selected) {
  if (selected.size() < 2) return {};
  const auto* first = world.get<GroupMember>(selected.front());
  if (first == nullptr || world.get<TableMeta>(first->group) == nullptr) return {};
  const EntityId table = first->group;

  // Every selected entity must be a cell of that table: a cell of another table despawned here
  // would stay listed among its table's members.
  std::vector<MergeCell> cells;
  for (const EntityId entity : selected) {
    const auto* meta = world.get<TableCellMeta>(entity);
    const auto* member = world.get<GroupMember>(entity);
    if (meta == nullptr || member == nullptr) return {};
    const auto span = grid::cell_span(world, entity);
    cells.push_back({member->group, meta->row, meta->col, span.row_span, span.col_span});
  }
  // All the refusals come before the first command is made, so a merge is never returned half
  // done.
  const auto block = merge_block(cells);
  if (!block || cells.front().table != table) return {};
  const std::uint64_t top = block->top, left = block->left;
  const TableCellSpan merged{block->rows, block->cols};
  const EntityId kept = selected[block->anchor];
  const auto grid = grid::table_grid(world, table);
  if (!grid) return {};
  const auto box = grid::cell_span_layout(grid->layout.col_widths, grid->layout.row_heights, left, grid->layout.origin_x,
                                          grid->layout.origin_y, top, merged.col_span, merged.row_span);

  std::vector<WorldCommand> commands;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> removed;
  for (const EntityId cell : selected) {
    if (cell == kept) continue;
    commands.push_back({Despawn{cell}});
    // Remembered so that the member list written at the end no longer names entities that are
    // about to go.
    removed.insert(cell);
  }
  if (auto shape = placed_shape_record(world, kept, box, text_size_of(box))) commands.push_back(set(kept, std::move(*shape)));
  // Rotation and scale are reset, so the local bounds set next, centred on zero, are also the
  // cell's real size on the board.
  commands.push_back(set(kept, Json{{"type", "transform"},
                                    {"position", pair(box.center_x, box.center_y)},
                                    {"rotation", 0},
                                    {"scale", Json::array({1, 1})}}));
  commands.push_back(set(kept, Json{{"type", "bounds"},
                                    {"min", pair(-box.width / 2.0f, -box.height / 2.0f)},
                                    {"max", pair(box.width / 2.0f, box.height / 2.0f)}}));
  // With two or more cells in the block, at least one of the two spans is above 1 here.
  commands.push_back(set(kept, span_record(merged)));

  Json members = Json::array();
  if (const auto* group = world.get<GroupMembers>(table)) {
    // Filtering the existing list keeps the order of the remaining members and keeps any that are
    // not cells.
    for (const EntityId member : group->members) {
      if (!removed.contains(member)) members.push_back(varkel_core::entity::to_json(member));
    }
  }
  commands.push_back(set(table, members_record(std::move(members))));
  return commands;
}

}  // namespace varkel_plugin_table::edit
