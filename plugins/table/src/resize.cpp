/*
 * Resizes a whole table by scaling its column widths and row heights, then placing every cell anew
 * from the scaled tracks. Any stretch held in cell transforms is first folded into the cells' own
 * sizes, so the layout is measured on unscaled cells. The table's box and transform are set last,
 * from the extents actually reached, which can exceed the request because tracks have a minimum
 * size.
 */
#include <varkel_plugin_table/resize.hpp>

#include <cmath>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape/stroke_system.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_table::resize {
namespace {

using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

BoundingBox centred(Vec2 size) { return {{-size.x / 2.0f, -size.y / 2.0f}, {size.x / 2.0f, size.y / 2.0f}}; }

// A cell stretched by its transform gets that stretch in its own size.
void bake_scale(VoskWorld& world, EntityId cell) {
  auto* transform = world.get_mut<Transform>(cell);
  if (transform == nullptr) return;
  const Vec2 s = transform->scale;
  // Differences this small count as no stretch, which spares untouched cells the rewrite and the
  // dirty marks.
  if (std::hypot(s.x - 1.0f, s.y - 1.0f) < 0.001f) return;
  if (auto* geometry = world.get_mut<Geometry>(cell); geometry != nullptr && geometry->kind == ShapeKind::Rect) {
    // The absolute value handles mirrored cells: scale -1.5 on width 100 gives 150. The floor of 1
    // keeps the rectangle from collapsing.
    geometry->a = std::max(std::fabs(s.x) * geometry->a, 1.0f);
    geometry->b = std::max(std::fabs(s.y) * geometry->b, 1.0f);
  }
  if (auto* box = world.get_mut<BoundingBox>(cell)) {
    *box = centred({std::fabs(s.x) * (box->max.x - box->min.x), std::fabs(s.y) * (box->max.y - box->min.y)});
  }
  // The size now contains the stretch, so leaving the scale in place would apply it twice.
  transform->scale = {1.0f, 1.0f};
  varkel_plugin_shape::stroke_system::sync_shape_stroke_geometry(world, cell);
  // The values were written in place through get_mut, so the changes are marked by hand. The table
  // hover cache watches the Transform and BoundingBox marks to notice moved or resized cells.
  world.dirty.mark_component_changed<Transform>(cell);
  world.dirty.mark_component_changed<BoundingBox>(cell);
  world.dirty.mark_component_changed<Geometry>(cell);
}

// Scales each track on its own and lifts small ones to kMinTrack, so the sum can end up larger
// than the requested extent.
std::vector<float> scaled(const std::vector<float>& sizes, float factor) {
  std::vector<float> out;
  out.reserve(sizes.size());
  for (const float size : sizes) out.push_back(std::max(size * factor, grid::kMinTrack));
  return out;
}

}  // namespace

// Gives a cell its final centre and size in one step, with the text area sized separately.
// Components the cell lacks are skipped, and only rectangular geometry is resized.
void place_cell(VoskWorld& world, EntityId cell, Vec2 center, Vec2 size, Vec2 text_size) {
  if (auto* transform = world.get_mut<Transform>(cell)) {
    transform->position = center;
    transform->scale = {1.0f, 1.0f};
  }
  if (auto* geometry = world.get_mut<Geometry>(cell); geometry != nullptr && geometry->kind == ShapeKind::Rect) {
    geometry->a = size.x;
    geometry->b = size.y;
  }
  if (auto* box = world.get_mut<BoundingBox>(cell)) *box = centred(size);
  if (auto* text = world.get_mut<TextBoxContent>(cell)) {
    text->width = text_size.x;
    text->height = text_size.y;
    text->contentOffset = {0.0f, 0.0f};
    // The text was laid out for the old size, so a new layout is requested along with the cleared
    // offset.
    text->needsLayout = true;
  }
  varkel_plugin_shape::stroke_system::sync_shape_stroke_geometry(world, cell);
  world.dirty.mark_component_changed<Transform>(cell);
  world.dirty.mark_component_changed<BoundingBox>(cell);
  world.dirty.mark_component_changed<Geometry>(cell);
  world.dirty.mark_component_changed<TextBoxContent>(cell);
}

// Returns false when the table has no meta, no cells or no layout. The target box only decides
// where the result is anchored; the size comes from target_width and target_height. Without a
// target the origin stays where it was.
bool apply_table_group_dimension_resize(VoskWorld& world, EntityId table, const std::optional<BoundingBox>& target,
                                        float target_width, float target_height) {
  const auto* meta = world.get<components::TableMeta>(table);
  if (meta == nullptr) return false;
  const auto cells = grid::collect_table_cells(world, table, meta->rows, meta->cols);
  if (cells.empty()) return false;
  for (const auto& cell : cells) bake_scale(world, cell.entity);
  const auto layout = grid::compute_table_layout(world, meta->rows, meta->cols, cells);
  if (!layout) return false;

  const float w0 = grid::table_visual_extent(layout->col_widths);
  const float h0 = grid::table_visual_extent(layout->row_heights);
  // An extent of zero would make the factor a division by zero, so the tracks then keep factor 1.
  const auto widths = scaled(layout->col_widths, w0 > 0.0f ? target_width / w0 : 1.0f);
  const auto heights = scaled(layout->row_heights, h0 > 0.0f ? target_height / h0 : 1.0f);
  const float w1 = grid::table_visual_extent(widths);
  const float h1 = grid::table_visual_extent(heights);

  float origin_x = layout->origin_x, origin_y = layout->origin_y;
  if (target) {
    const float left = target->min.x, top = target->min.y, right = target->max.x, bottom = target->max.y;
    // The edge that moved less is held in place. Going from 0..200 to 50..200, the right edge
    // moved 0 and the left 50, so the origin is 200 - w1. If minimum widths make w1 180 instead of
    // 150, the table starts at 20 and still ends at 200. Rows follow the same rule.
    origin_x = std::fabs(right - (layout->origin_x + w0)) <= std::fabs(left - layout->origin_x) ? right - w1 : left;
    origin_y = std::fabs(top - layout->origin_y) >= std::fabs(bottom - (layout->origin_y + h0)) ? bottom - h1 : top;
  }

  for (const auto& cell : cells) {
    const auto span = grid::cell_span(world, cell.entity);
    const auto box = grid::cell_span_layout(widths, heights, cell.slot.col, origin_x, origin_y, cell.slot.row,
                                            span.col_span, span.row_span);
    // The text area is one grid line smaller than the cell in both directions, which keeps it
    // inside the borders.
    place_cell(world, cell.entity, {box.center_x, box.center_y}, {box.width, box.height},
               {box.width - grid::kGridLine, box.height - grid::kGridLine});
  }
  if (auto* box = world.get_mut<BoundingBox>(table)) *box = centred({w1, h1});
  if (auto* transform = world.get_mut<Transform>(table)) {
    // Positions are centres: origin 20 with width 180 puts the table at x 110.
    transform->position = {origin_x + w1 / 2.0f, origin_y + h1 / 2.0f};
    transform->scale = {1.0f, 1.0f};
  }
  world.dirty.mark_component_changed<Transform>(table);
  world.dirty.mark_component_changed<BoundingBox>(table);
  // Flags the whole world as changed, which also makes the hover grid cache measure again.
  world.dirty.all_changed = true;
  return true;
}

}  // namespace varkel_plugin_table::resize
