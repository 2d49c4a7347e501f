/*
 * Lets the user drag a table's grid lines, resize tables and cells, and move between cells while
 * editing text. A drag runs through a cell: hit_test_handle packs the line into a handle id,
 * preview_handle_edit moves that line in a copy of the layout and writes preview transforms, and
 * apply_handle_edit commits those transforms or, if they do not belong to this drag, computes the
 * boxes anew. All of them move the line with apply_grid_line_drag, so preview and commit follow
 * the same arithmetic. One provider class serves both tables and cells, and is_table_ decides
 * which half of a method applies.
 */
#include <varkel_plugin_table/bounds.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/core.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_table/resize.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_table::bounds {
namespace {

using grid::TableGrid;
using grid::TableLayout;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::Parent;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::VerticalAlign;

// Floor for the sizes used as divisors, so that a cell of zero width or zero scale gives a large
// but finite factor.
constexpr float kMinPreviewSize = 0.0001f;

struct DecodedHandle {
  std::uint32_t axis = 0;
  bool leading = false;
  std::uint32_t index = 0;
};

// The axis sits in the top byte, the side in the next and the track index in the low 16 bits:
// 0x02000003 is axis 2, not leading, index 3. Must stay in step with table_handle_id.
DecodedHandle decode(std::uint32_t handle) {
  return {handle >> 24, ((handle >> 16) & 0xFFu) == 1u, handle & 0xFFFFu};
}

// The group is not checked for being a table; callers that need its rows and columns look up
// TableMeta themselves.
std::optional<EntityId> table_of(const VoskWorld& world, EntityId cell) {
  const auto* member = world.get<GroupMember>(cell);
  if (member == nullptr) return std::nullopt;
  return member->group;
}

std::optional<TableGrid> grid_of_cell(const VoskWorld& world, EntityId cell) {
  const auto table = table_of(world, cell);
  if (!table) return std::nullopt;
  return grid::table_grid(world, *table);
}

std::optional<BoundingBox> measured_box(const VoskWorld& world, EntityId cell) {
  const auto* box = world.get<BoundingBox>(cell);
  const auto* transform = world.get<Transform>(cell);
  if (box == nullptr || transform == nullptr) return std::nullopt;
  return grid::table_cell_world_bounds(world, cell, *box, *transform);
}

// Spans come from the world but track sizes from the layout passed in, so a dragged copy of the
// layout yields the new box while the world still holds the old one.
grid::CellBox box_of(const VoskWorld& world, const TableLayout& layout, const grid::TableCell& cell) {
  const auto span = grid::cell_span(world, cell.entity);
  return grid::cell_span_layout(layout.col_widths, layout.row_heights, cell.slot.col, layout.origin_x,
                                layout.origin_y, cell.slot.row, span.col_span, span.row_span);
}

Vec2 box_size(const BoundingBox& box) { return {box.max.x - box.min.x, box.max.y - box.min.y}; }

// The table's outer box after a drag: origin plus the outer extents.
void place_table(VoskWorld& world, EntityId table, Vec2 center, Vec2 size) {
  // The local box is centred on zero, which makes the transform's position the table's centre: a
  // width of 660 runs from -330 to 330.
  if (auto* box = world.get_mut<BoundingBox>(table)) {
    *box = {{-size.x / 2.0f, -size.y / 2.0f}, {size.x / 2.0f, size.y / 2.0f}};
  }
  // Only the position is written; scale and rotation stay unless the caller sets them afterwards,
  // as commit_previewed does.
  if (auto* transform = world.get_mut<Transform>(table)) transform->position = center;
  world.dirty.mark_component_changed<Transform>(table);
  world.dirty.mark_component_changed<BoundingBox>(table);
}

Vec2 layout_center(const TableLayout& layout) {
  return {layout.origin_x + grid::table_visual_extent(layout.col_widths) / 2.0f,
          layout.origin_y + grid::table_visual_extent(layout.row_heights) / 2.0f};
}

Vec2 layout_size(const TableLayout& layout) {
  return {grid::table_visual_extent(layout.col_widths), grid::table_visual_extent(layout.row_heights)};
}

// Every cell from the preview transforms: each keeps the placement it was previewed at.
void commit_previewed(VoskWorld& world, const TableGrid& table, const PreviewState& preview) {
  // Starts inside out, so the first cell sets all four sides. With no cells it stays infinite and
  // the finite check below leaves the table alone.
  BoundingBox united{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const auto& cell : table.cells) {
    // Requires that previewed() has returned true for this table: the optional is dereferenced
    // without a check.
    const Transform shown = *preview.get_transform(cell.entity);
    const auto* box = world.get<BoundingBox>(cell.entity);
    const Vec2 local = box != nullptr ? box_size(*box) : Vec2{grid::kMinTrack, grid::kMinTrack};
    // The preview's scale is turned into real size, since place_cell resets the scale to 1: a
    // local width of 200 shown at 1.25 becomes 250. A mirrored cell has a negative scale, hence
    // the absolute value.
    const Vec2 size{local.x * std::fabs(shown.scale.x), local.y * std::fabs(shown.scale.y)};
    resize::place_cell(world, cell.entity, shown.position, size,
                       {std::max(size.x - grid::kGridLine, grid::kMinTrack),
                        std::max(size.y - grid::kGridLine, grid::kMinTrack)});
    // Has to follow place_cell, which keeps the rotation found in the world rather than the
    // previewed one.
    if (auto* transform = world.get_mut<Transform>(cell.entity)) transform->rotation = shown.rotation;
    united.min.x = std::min(united.min.x, shown.position.x - size.x / 2.0f);
    united.min.y = std::min(united.min.y, shown.position.y - size.y / 2.0f);
    united.max.x = std::max(united.max.x, shown.position.x + size.x / 2.0f);
    united.max.y = std::max(united.max.y, shown.position.y + size.y / 2.0f);
  }
  const Vec2 size = box_size(united);
  if (!std::isfinite(size.x) || !std::isfinite(size.y)) return;
  place_table(world, table.table, {(united.min.x + united.max.x) / 2.0f, (united.min.y + united.max.y) / 2.0f}, size);
  // The position is not taken from the preview: place_table has already derived it from the united
  // cell boxes.
  if (const auto shown = preview.get_transform(table.table)) {
    if (auto* transform = world.get_mut<Transform>(table.table)) {
      transform->scale = shown->scale;
      transform->rotation = shown->rotation;
    }
  }
}

// Whether the last preview was of this drag, with every cell previewed.
bool previewed(const TableGrid& table, std::uint32_t handle, const PreviewState& preview) {
  // The pointer is not compared, so a release slightly away from the last preview still commits
  // what was shown.
  const auto* state = preview.get_custom<TableResizePreviewState>(kResizePreviewKey);
  if (state == nullptr || state->table != table.table || state->handle != handle) return false;
  // One cell without a preview transform is enough to send the commit down the recomputing path,
  // which keeps old and new boxes from mixing.
  return std::ranges::all_of(table.cells, [&](const auto& cell) { return preview.get_transform(cell.entity).has_value(); });
}

struct LineHit {
  float distance = 0.0f;
  float position = 0.0f;
  std::uint32_t id = 0;
};

// The nearest line of one axis within the tolerance; the leading line first.
std::optional<LineHit> nearest_line(std::span<const float> sizes, float origin, float pointer, float tolerance,
                                    std::uint32_t axis) {
  std::optional<LineHit> best;
  // The outer line before the first track has its centre half a line's thickness inside the
  // origin.
  const float leading = origin + grid::kHalfGridLine;
  if (std::fabs(pointer - leading) <= tolerance) best = LineHit{std::fabs(pointer - leading), leading, table_handle_id(axis, true, 0)};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const float line = grid::table_boundary_position(sizes, i, origin);
    const float distance = std::fabs(pointer - line);
    // Strictly nearer, so on a tie the earlier line wins: the leading one first, then the lower
    // index.
    if (distance <= tolerance && (!best || distance < best->distance)) {
      best = LineHit{distance, line, table_handle_id(axis, false, static_cast<std::uint32_t>(i))};
    }
  }
  return best;
}

// Takes the steps an alignment lies from Center; one step is half of the growth, because positions
// are measured from the cell's centre.
float factor_of_alignment(int which) { return static_cast<float>(which) * 0.5f; }

}  // namespace

// Moves one grid line to the pointer by changing a single track's size. The other tracks keep
// theirs, so the table's outer size changes by the same amount. Returns false with the layout
// untouched for an unknown axis or an index past the last track.
bool apply_grid_line_drag(TableLayout& layout, std::uint32_t handle, Vec2 pointer) {
  const auto [axis, leading, index] = decode(handle);
  if (axis != kColumnAxis && axis != kRowAxis) return false;
  const bool columns = axis == kColumnAxis;
  auto& sizes = columns ? layout.col_widths : layout.row_heights;
  float& origin = columns ? layout.origin_x : layout.origin_y;
  const float at = columns ? pointer.x : pointer.y;
  const std::size_t j = leading ? 0 : index;
  if (j >= sizes.size()) return false;
  if (leading) {
    const float old = sizes[0];
    // The first track gives up what the line moves inward: 220 wide with the pointer 50 past the
    // line leaves 170.
    sizes[0] = std::max(old - (at - (origin + grid::kHalfGridLine)), grid::kMinTrack);
    // Uses the clamped size, so the far side of the first track stays put even when the pointer
    // goes beyond the minimum. In the example the origin moves by 50.
    origin += old - sizes[0];
  } else {
    // The line after track j moves by the pointer's distance from it: line at 440, pointer at 470,
    // size 220 gives 250. Tracks further on shift along, since their lines are summed from the
    // sizes.
    sizes[j] = std::max(at - grid::table_boundary_position(sizes, j, origin) + sizes[j], grid::kMinTrack);
  }
  return true;
}

bool TableBoundsProvider::hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                            const VoskWorld& world, EntityId entity, Vec2 point, float /*zoom*/) const {
  const auto* geometry = world.get<Geometry>(entity);
  if (geometry == nullptr || geometry->kind != ShapeKind::Rect) return hit_test(transform, local, point);
  // The rectangle's own width and height replace the local bounds passed in, so the hit area
  // follows the shape record.
  return hit_test(transform, {{-geometry->a / 2.0f, -geometry->b / 2.0f}, {geometry->a / 2.0f, geometry->b / 2.0f}},
                  point);
}

std::optional<HandleHit> TableBoundsProvider::hit_test_handle(const Transform& /*transform*/,
                                                              const BoundingBox& /*local*/, const VoskWorld& world,
                                                              EntityId entity, Vec2 point, float zoom) const {
  // A table offers no line handles itself; they are found through its cells.
  if (is_table_) return std::nullopt;
  const auto table = grid_of_cell(world, entity);
  if (!table) return std::nullopt;
  const auto& layout = table->layout;
  // Six screen pixels in world units: 3 at zoom 2, 12 at zoom 0.5. The zoom is held at 0.1 or
  // more, so the reach stops at 60.
  const float t = 6.0f / std::max(zoom, 0.1f);
  const Vec2 size = layout_size(layout);
  // nearest_line looks at one coordinate only, so without this check a line would also be hit on
  // its extension far outside the table.
  if (point.x < layout.origin_x - t || point.x > layout.origin_x + size.x + t || point.y < layout.origin_y - t ||
      point.y > layout.origin_y + size.y + t) {
    return std::nullopt;
  }
  const auto vertical = nearest_line(layout.col_widths, layout.origin_x, point.x, t, kColumnAxis);
  const auto horizontal = nearest_line(layout.row_heights, layout.origin_y, point.y, t, kRowAxis);
  // Near a crossing the closer line wins, and on a tie the vertical one.
  if (vertical && (!horizontal || vertical->distance <= horizontal->distance)) {
    return HandleHit{{vertical->position, point.y}, vertical->id, kVerticalLineKind};
  }
  if (horizontal) return HandleHit{{point.x, horizontal->position}, horizontal->id, kHorizontalLineKind};
  return std::nullopt;
}

// Writes to the preview alone and leaves the world as it is. The point comes back unchanged in
// every case, including when there is nothing to drag.
Vec2 TableBoundsProvider::preview_handle_edit(std::uint32_t handle, const VoskWorld& world, EntityId entity,
                                              PreviewState& preview, Vec2 point, float /*third*/) const {
  if (is_table_) return point;
  auto table = grid_of_cell(world, entity);
  if (!table) return point;
  TableLayout layout = table->layout;
  if (!apply_grid_line_drag(layout, handle, point)) return point;
  // Records which table and handle the transforms below belong to; previewed() needs this before
  // the commit may use them.
  preview.set_custom(kResizePreviewKey, TableResizePreviewState{table->table, handle, point.x, point.y});
  for (const auto& cell : table->cells) {
    const auto* transform = world.get<Transform>(cell.entity);
    const auto current = measured_box(world, cell.entity);
    const auto* local = world.get<BoundingBox>(cell.entity);
    // A skipped cell gets no preview transform here; if it has none at all, the commit recomputes
    // every box.
    if (transform == nullptr || !current || local == nullptr) continue;
    const auto box = box_of(world, layout, cell);
    const Vec2 now = box_size(*local);
    Transform shown = *transform;
    shown.position = {box.center_x, box.center_y};
    // Scales from the size now shown to the new one and keeps the sign: local width 200 at scale 1
    // and a new box of 250 gives 1.25.
    shown.scale.x *= box.width / std::max(std::fabs(transform->scale.x) * now.x, kMinPreviewSize);
    shown.scale.y *= box.height / std::max(std::fabs(transform->scale.y) * now.y, kMinPreviewSize);
    preview.set_transform(cell.entity, shown);
  }
  if (const auto* transform = world.get<Transform>(table->table)) {
    Transform shown = *transform;
    // The table's frame only moves to the new centre during the preview; its new size is written
    // at the commit.
    shown.position = layout_center(layout);
    preview.set_transform(table->table, shown);
  }
  return point;
}

// Commits a grid line drag to the table and all its collected cells. Returns false before any
// write when the entity belongs to no table, the table has no cells or no layout, or the handle
// names no line of it.
bool TableBoundsProvider::apply_handle_edit(std::uint32_t handle, VoskWorld& world, EntityId entity,
                                            PreviewState& preview, Vec2 point) const {
  if (is_table_) return false;
  const auto table = table_of(world, entity);
  const auto* meta = table ? world.get<components::TableMeta>(*table) : nullptr;
  if (meta == nullptr) return false;
  auto cells = grid::collect_table_cells(world, *table, meta->rows, meta->cols);
  if (cells.empty()) return false;
  const auto layout = grid::compute_table_layout(world, meta->rows, meta->cols, cells);
  if (!layout) return false;
  // The cells are moved only here, after the layout has been measured from them.
  TableGrid current{*table, *meta, std::move(cells), *layout};
  // Committing the previewed transforms keeps the cells where the user last saw them; otherwise
  // the drag is replayed from the pointer.
  if (previewed(current, handle, preview)) {
    commit_previewed(world, current, preview);
  } else {
    TableLayout dragged = current.layout;
    if (!apply_grid_line_drag(dragged, handle, point)) return false;
    for (const auto& cell : current.cells) {
      const auto box = box_of(world, dragged, cell);
      resize::place_cell(world, cell.entity, {box.center_x, box.center_y}, {box.width, box.height},
                         {box.width - grid::kGridLine, box.height - grid::kGridLine});
    }
    place_table(world, current.table, layout_center(dragged), layout_size(dragged));
  }
  // The edit reaches the table and its other cells, not just the entity passed in, so the whole
  // world is flagged as changed.
  world.dirty.all_changed = true;
  return true;
}

std::optional<EntityId> TableBoundsProvider::structured_selection_container(const VoskWorld& world,
                                                                            EntityId entity) const {
  if (is_table_) return std::nullopt;
  return table_of(world, entity);
}

std::vector<EntityId> TableBoundsProvider::structured_selection_members_in_rect(const VoskWorld& world,
                                                                                EntityId entity,
                                                                                const BoundingBox& rect) const {
  std::vector<EntityId> inside;
  const auto* members = world.get<GroupMembers>(entity);
  if (!is_table_ || members == nullptr) return inside;
  // Half a unit of slack lets a centre lying on the rectangle's edge count despite rounding.
  const BoundingBox grown{{rect.min.x - 0.5f, rect.min.y - 0.5f}, {rect.max.x + 0.5f, rect.max.y + 0.5f}};
  for (const EntityId member : members->members) {
    if (!components::is_table_cell_entity(world, member)) continue;
    const auto* box = world.get<BoundingBox>(member);
    const auto* transform = world.get<Transform>(member);
    if (box == nullptr || transform == nullptr) continue;
    const BoundingBox placed = box->to_world(transform->position, transform->scale);
    // A cell counts by its centre: one that the rectangle merely touches is left out, and one more
    // than half covered along both axes is in.
    if (grown.contains_point((placed.min.x + placed.max.x) / 2.0f, (placed.min.y + placed.max.y) / 2.0f)) {
      inside.push_back(member);
    }
  }
  return inside;
}

// The cell itself comes first, then its table, then the remaining cells, each once. A table asked
// directly yields only itself.
std::vector<EntityId> TableBoundsProvider::handle_edit_related_entities(const VoskWorld& world,
                                                                        EntityId entity) const {
  std::vector<EntityId> related{entity};
  if (is_table_) return related;
  const auto table = table_of(world, entity);
  if (!table) return related;
  related.push_back(*table);
  if (const auto* members = world.get<GroupMembers>(*table)) {
    for (const EntityId member : members->members) {
      if (components::is_table_cell_entity(world, member) && std::ranges::find(related, member) == related.end()) {
        related.push_back(member);
      }
    }
  }
  return related;
}

// A table rescales its tracks without a target box. A cell is resized about its own centre, at
// least kMinTrack each way, and neither the table nor the neighbouring cells are adjusted.
bool TableBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const {
  if (is_table_) return resize::apply_table_group_dimension_resize(world, entity, std::nullopt, width, height);
  const float w = std::max(width, grid::kMinTrack), h = std::max(height, grid::kMinTrack);
  const auto* transform = world.get<Transform>(entity);
  const Vec2 center = transform != nullptr ? transform->position : Vec2{0.0f, 0.0f};
  resize::place_cell(world, entity, center, {w, h}, {w - grid::kGridLine, h - grid::kGridLine});
  return true;
}

bool TableBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                        EntityId entity) const {
  const Vec2 size = box_size(bounds);
  if (is_table_) {
    // The box is passed along because its edges decide which side of the table stays in place. For
    // a cell only the size counts, and its centre is kept wherever the box lies.
    return resize::apply_table_group_dimension_resize(world, entity, bounds, std::max(size.x, grid::kMinTrack),
                                                      std::max(size.y, grid::kMinTrack));
  }
  return apply_dimension_resize(world, entity, size.x, size.y);
}

bool TableBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis /*axis*/, VoskWorld& world,
                                                      EntityId entity) const {
  // The axis can be ignored, as the bounds already carry both sizes.
  return apply_dimension_resize_bounds(bounds, world, entity);
}

ComponentTypes TableBoundsProvider::handle_edit_snapshot_components() const {
  if (is_table_) return {"transform", "bounds", std::string(components::kTableMetaType), "group.members"};
  return {"shape", "transform", "bounds", std::string(components::kTableMetaType)};
}

std::optional<ComponentTypes> TableBoundsProvider::transform_snapshot_components(TransformGesture gesture) const {
  // A cell names its shape for every gesture, while a table has a list only for Resize.
  if (!is_table_) return ComponentTypes{"shape"};
  if (gesture == TransformGesture::Resize)
    return ComponentTypes{"bounds", std::string(components::kTableMetaType), "group.members"};
  return std::nullopt;
}

void CellText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  // Has to come before the base class call, so that editing begins on the normalized text box. The
  // double click and the seeded edit keep the same order.
  grid::normalize_table_cell_textbox(world, entity);
  TextBoxInlineText::enter_interactive(world, entity, local);
}

void CellText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                   std::optional<Vec2> world_point) const {
  grid::normalize_table_cell_textbox(world, entity);
  TextBoxInlineText::handle_double_click(world, entity, local, world_point);
}

std::optional<EntityId> CellText::neighbor_entity(const VoskWorld& world, EntityId entity,
                                                  std::string_view arrow) const {
  const auto* slot = world.get<components::TableCellMeta>(entity);
  const auto table = table_of(world, entity);
  const auto* meta = table ? world.get<components::TableMeta>(*table) : nullptr;
  if (slot == nullptr || meta == nullptr) return std::nullopt;
  const auto span = grid::cell_span(world, entity);
  // Unsigned: a step before the first track wraps past every bound and is refused below.
  std::uint64_t row = slot->row, col = slot->col;
  if (arrow == "ArrowLeft") {
    col -= 1;
  } else if (arrow == "ArrowRight") {
    // Right and down step over the cell's whole span: from column 1 with a span of 2 the next
    // column is 3. Left and up need one step only, as the slot is the cell's first track.
    col += span.col_span;
  } else if (arrow == "ArrowUp") {
    row -= 1;
  } else if (arrow == "ArrowDown") {
    row += span.row_span;
  } else {
    return std::nullopt;
  }
  // Moves stop at the table's edge; they do not carry on into the next row or column.
  if (row >= meta->rows || col >= meta->cols) return std::nullopt;
  const auto cells = grid::collect_table_cells(world, *table, meta->rows, meta->cols);
  // A cell whose own slot matches is preferred over one that merely covers the place, hence two
  // passes.
  for (const auto& cell : cells) {
    if (cell.slot.row == row && cell.slot.col == col) return cell.entity;
  }
  // Finds merged cells: going left from column 2 lands on column 1, which a cell at column 0 with
  // a span of 2 covers.
  for (const auto& cell : cells) {
    const auto covers = grid::cell_span(world, cell.entity);
    if (cell.slot.row <= row && row < cell.slot.row + covers.row_span && cell.slot.col <= col &&
        col < cell.slot.col + covers.col_span) {
      return cell.entity;
    }
  }
  return std::nullopt;
}

bool CellText::begin_edit_seeded(VoskWorld& world, EntityId entity, std::optional<std::string> seed) const {
  grid::normalize_table_cell_textbox(world, entity);
  return TextBoxInlineText::begin_edit_seeded(world, entity, std::move(seed));
}

// Preview transforms for the direct children of the cells, countering the scale that the drag
// preview puts on each cell, so that children keep their size and follow the text alignment. The
// list is empty, not missing, when there is nothing to adjust.
std::optional<ChildTransforms> TableBoundsProvider::get_child_preview_transforms(const VoskWorld& world,
                                                                                 EntityId entity,
                                                                                 std::uint32_t handle,
                                                                                 Vec2 point) const {
  ChildTransforms children;
  if (is_table_) return children;
  const auto table = table_of(world, entity);
  const auto* meta = table ? world.get<components::TableMeta>(*table) : nullptr;
  if (meta == nullptr) return children;
  const auto cells = grid::collect_table_cells(world, *table, meta->rows, meta->cols);
  if (cells.empty()) return children;

  // The plain averages, without the spanning pass: what the cells show right now.
  auto averaged = grid::averaged_table_layout(world, *meta, cells);
  if (!averaged) return children;
  TableLayout& layout = *averaged;
  if (!apply_grid_line_drag(layout, handle, point)) return children;

  // The size shown before and after the drag, the cell's scale in the preview, and the share of
  // the growth by which a child moves along each axis.
  struct Stretch {
    Vec2 old_size, new_size, scale;
    float fx = 0.0f, fy = 0.0f;
  };
  boost::unordered_flat_map<EntityId, Stretch, std::hash<EntityId>> stretched;
  for (const auto& cell : cells) {
    const auto* transform = world.get<Transform>(cell.entity);
    const auto* local = world.get<BoundingBox>(cell.entity);
    if (transform == nullptr || local == nullptr) continue;
    const Vec2 size = box_size(*local);
    const Vec2 old_size{std::max(std::fabs(transform->scale.x) * size.x, kMinPreviewSize),
                        std::max(std::fabs(transform->scale.y) * size.y, kMinPreviewSize)};
    const auto box = box_of(world, layout, cell);
    Stretch stretch{old_size, {box.width, box.height},
                    {transform->scale.x * box.width / old_size.x, transform->scale.y * box.height / old_size.y}};
    // A cell without text content keeps both factors at 0, so its children stay at their distance
    // from the centre.
    if (const auto* text = world.get<TextBoxContent>(cell.entity)) {
      stretch.fx = factor_of_alignment(static_cast<int>(text->alignment) - static_cast<int>(TextAlignment::Center));
      stretch.fy = factor_of_alignment(static_cast<int>(text->verticalAlign) - static_cast<int>(VerticalAlign::Center));
    }
    stretched.emplace(cell.entity, stretch);
  }
  // One pass over all parented entities with a map lookup, rather than a search for children per
  // cell. Deeper descendants are not listed, since only the immediate parent is looked up.
  world.each<Parent, Transform>([&](EntityId child, const Parent& parent, const Transform& own) {
    const auto it = stretched.find(parent.entity);
    if (it == stretched.end()) return;
    const Stretch& s = it->second;
    const float sx = std::fabs(s.scale.x), sy = std::fabs(s.scale.y);
    Transform shown = own;
    // Shifts by the aligned share of the growth, then divides by the cell's scale, which
    // multiplies it again on display. With x 40, width 200 to 250 and factor 0.5: (40 + 25) / 1.25
    // = 52, shown at 65. The distance to the right edge stays 60.
    shown.position = {(own.position.x + (s.new_size.x - s.old_size.x) * s.fx) / sx,
                      (own.position.y + (s.new_size.y - s.old_size.y) * s.fy) / sy};
    // Cancels the cell's scale: at 1.25 a child of scale 1 gets 0.8 and appears at its usual size.
    shown.scale = {own.scale.x / sx, own.scale.y / sy};
    children.emplace_back(child, shown);
  });
  return children;
}

}  // namespace varkel_plugin_table::bounds
