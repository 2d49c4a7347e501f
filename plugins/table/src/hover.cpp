/*
 * Shows floating buttons beside the selected table while the pointer is near it: plus buttons at
 * the edges of the hovered column and row, and pills that select a column or a row. Each update
 * finds the table through the selection, takes its grid from a cache that dirty marks invalidate,
 * and condenses the hover state into a key. Only a changed key or table makes the buttons be
 * despawned and spawned again; the highlight is then painted on the buttons that exist. Clicks are
 * not handled here, as each button carries a ClickAction with its payload.
 */
#include <varkel_plugin_table/hover.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/grid.hpp>

namespace varkel_plugin_table::hover {
namespace {

using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;

constexpr ShapeColor kButtonFill{0.84f, 0.84f, 0.87f, 0.72f};
constexpr ShapeColor kButtonHighlight{0.72f, 0.72f, 0.77f, 0.92f};
constexpr ShapeColor kButtonStroke{0.0f, 0.0f, 0.0f, 0.1f};
constexpr ShapeColor kGlyphFill{0.36f, 0.36f, 0.42f, 0.95f};
constexpr std::int32_t kButtonZ = 100;
// World units at zoom 1: the gap between the table and the buttons' band, the plus glyph's
// bars, the dots' radius and spacing.
constexpr float kBandGap = 8.0f;
constexpr float kBarLong = 8.0f;
constexpr float kBarThick = 1.8f;
constexpr float kDotRadius = 1.3f;
constexpr float kDotSpacing = 5.4f;

// A box around the local origin, so an entity's position is also its centre.
BoundingBox centred(float width, float height) {
  return {{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
}

// Half away from zero, saturating; NaN gives 0.
std::int64_t rounded(float value) {
  if (std::isnan(value)) return 0;
  // As a float the limit becomes 2^63, one more than the largest int64, so the test below has to
  // be >=. Casting a value at or past that limit would be undefined behaviour.
  constexpr auto kMax = static_cast<float>(std::numeric_limits<std::int64_t>::max());
  if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::round(value));
}

// The first track whose span [start, start + size) holds the pointer.
std::optional<std::uint64_t> track_under(const std::vector<float>& sizes, float start, float pointer) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The half-open span gives a shared edge to the later track. With sizes {100, 50} from 0,
    // pointer 100 falls in track 1, while 150 is past the end and gives nullopt.
    if (start <= pointer && pointer < start + sizes[i]) return i;
    start += sizes[i];
  }
  return std::nullopt;
}

// The track whose centre lies nearest to the point; the first of equals.
std::uint64_t track_nearest(const std::vector<float>& sizes, float origin, float point) {
  // An empty list also yields 0, so callers need at least one track for the result to be a valid
  // index.
  std::uint64_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const float distance = std::fabs(grid::table_cell_center(sizes, i, origin) - point);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Walks the selection in order and returns the first table it can reach, either selected itself or
// as the group of a selected cell. A cell whose group is not a table is passed over and the search
// goes on.
std::optional<EntityId> selected_table(const VoskWorld& world, const PreviewState& preview) {
  for (const EntityId entity : preview.selection) {
    if (components::is_table_entity(world, entity)) return entity;
    if (components::is_table_cell_entity(world, entity)) {
      if (const auto* member = world.get<GroupMember>(entity);
          member != nullptr && components::is_table_entity(world, member->group)) {
        return member->group;
      }
    }
  }
  return std::nullopt;
}

// Builds one piece of a button's icon. The position is an offset from the button's centre, and the
// Parent link matters beyond placement: despawn_controls finds glyphs through it, since controls_
// lists only the buttons.
EntityId spawn_glyph(VoskWorld& world, EntityId button, float x, float y, Geometry shape, float width, float height) {
  const EntityId glyph = world.spawn_empty();
  Transform offset;
  offset.position = {x, y};
  world.put(glyph, Parent{button});
  world.put(glyph, NonSelectable{});
  world.put(glyph, offset);
  world.put(glyph, shape);
  world.put(glyph, Fill::solid(kGlyphFill));
  world.put(glyph, centred(width, height));
  world.put(glyph, LocalZ{1});
  return glyph;
}

}  // namespace

// Boundary i is the left edge of column i, and i equal to the column count gives the right edge of
// the last one. With widths {100, 50}, boundary 2 lies 150 past boundary 0. A larger i stops at
// the same right edge instead of reading past the vector.
float GridLayout::col_boundary_x(std::size_t i) const {
  float x = origin_x + grid::kHalfGridLine;
  for (std::size_t c = 0; c < i && c < col_widths.size(); ++c) x += col_widths[c];
  return x;
}

float GridLayout::row_boundary_y(std::size_t i) const {
  float y = origin_y + grid::kHalfGridLine;
  for (std::size_t r = 0; r < i && r < row_heights.size(); ++r) y += row_heights[r];
  return y;
}

// Spawns one clickable button centred on (x, y), in world units that the caller has already
// divided by zoom. The entity is not recorded here: a caller has to add it to controls_, or
// despawn_controls will not remove it.
EntityId spawn_pill(VoskWorld& world, EntityId table, std::string_view kind, Json payload, float x, float y,
                    float width, float height, float zoom) {
  // Added here for every kind of button, so callers pass only the column, row or position the
  // click refers to.
  payload["table_id"] = varkel_core::entity::to_json(table);
  const EntityId button = world.spawn_empty();
  Transform placed;
  placed.position = {x, y};
  world.put(button, placed);
  // Half the shorter side as corner radius rounds the ends fully, so a button of equal width and
  // height becomes a circle.
  world.put(button, Geometry::sized(ShapeKind::RoundedRect, width, height, std::min(width, height) / 2.0f));
  world.put(button, Fill::solid(kButtonFill));
  // Dividing by zoom keeps the outline one unit wide on screen: at zoom 2 it is 0.5 world units.
  world.put(button, Stroke{kButtonStroke, 1.0f / zoom});
  world.put(button, centred(width, height));
  world.put(button, NonSelectable{});
  // Keeps the button out of layout sorting, as it is an overlay and no part of the content.
  world.put(button, varkel_core::components::layout_sort::NonLayoutItem{});
  world.put(button, ZIndex{kButtonZ, varkel_core::components::z_index::kNormalLayer});
  world.put(button, ClickAction{{std::string(kind), std::move(payload)}});
  return button;
}

void add_bar(VoskWorld& world, EntityId button, float width, float height) {
  (void)spawn_glyph(world, button, 0.0f, 0.0f,
                    Geometry::sized(ShapeKind::RoundedRect, width, height, std::min(width, height) / 2.0f), width,
                    height);
}

void add_dots(VoskWorld& world, EntityId button, bool vertical, float zoom) {
  const float radius = kDotRadius / zoom;
  // Three dots centred on the button, along y when vertical and along x otherwise. At zoom 2 the
  // offsets are -2.7, 0 and 2.7 world units, which is 5.4 apart on screen.
  for (const float step : {-kDotSpacing, 0.0f, kDotSpacing}) {
    const float along = step / zoom;
    (void)spawn_glyph(world, button, vertical ? 0.0f : along, vertical ? along : 0.0f, Geometry::circle(radius),
                      2.0f * radius, 2.0f * radius);
  }
}

void TableHoverSystem::despawn_controls(VoskWorld& world) {
  // Empties controls_ before anything is despawned, so the member never lists entities that are
  // already gone.
  const auto buttons = std::exchange(controls_, {});
  if (buttons.empty()) return;
  std::vector<EntityId> glyphs;
  // Glyphs are gathered first and despawned after the loop, because removing entities while each()
  // walks the Parent components would change what is being iterated.
  world.each<Parent>([&](EntityId glyph, const Parent& parent) {
    if (std::ranges::find(buttons, parent.entity) != buttons.end()) glyphs.push_back(glyph);
  });
  for (const EntityId glyph : glyphs) (void)world.despawn(glyph);
  for (const EntityId button : buttons) (void)world.despawn(button);
}

// Takes the buttons down and forgets which table and key they were built for, so the next update
// that finds a table rebuilds them. With no table set there is nothing to undo, which makes
// repeated calls cheap.
void TableHoverSystem::clear(VoskWorld& world) {
  if (!table_) return;
  despawn_controls(world);
  table_.reset();
  shown_.reset();
}

// Returns the table's grid, measured again only when something that could alter it has changed, or
// nullptr when the table has no meta, no cells or no layout. The pointer refers into cached_, so
// it holds only until a later call replaces or resets the cache.
const GridLayout* TableHoverSystem::grid_of(const VoskWorld& world, EntityId table) {
  const std::uint64_t marks = world.dirty.marks();
  if (cached_ && cached_->table == table) {
    // An unchanged mark count means nothing was marked since the last check, so the dirty sets
    // need no scan.
    if (cached_->marks == marks) return &cached_->grid;
    // Edits reach the world between frames or in the systems before this one, so what changed
    // since the last frame is still marked.
    const auto& dirty = world.dirty;
    bool touched = dirty.all_changed;
    // Despawned entities are matched by id against the remembered cells, since their components
    // can no longer tell which table they belonged to.
    for (const EntityId gone : dirty.despawned) touched = touched || gone == table || cached_->cells.contains(gone);
    if (!touched) {
      using varkel_core::component_type::key_of;
      const auto changed = dirty.entities_for_components(
          {key_of<Transform>(), key_of<BoundingBox>(), key_of<components::TableCellMeta>(),
           key_of<components::TableCellSpan>(), key_of<GroupMember>(), key_of<GroupMembers>(),
           key_of<components::TableMeta>()});
      for (const EntityId entity : changed) {
        const auto* member = world.get<GroupMember>(entity);
        // The group test catches a cell that has just joined the table and is therefore not yet in
        // the cached set.
        if (entity == table || cached_->cells.contains(entity) || (member != nullptr && member->group == table)) {
          touched = true;
          break;
        }
      }
    }
    if (!touched) {
      // The marks concerned other entities. Storing the new count lets the next call take the
      // short path again.
      cached_->marks = marks;
      return &cached_->grid;
    }
  }
  // Dropped before measuring, so that an early return below leaves no outdated grid behind.
  cached_.reset();
  const auto* meta = world.get<components::TableMeta>(table);
  if (meta == nullptr) return nullptr;
  const auto cells = grid::collect_table_cells(world, table, meta->rows, meta->cols);
  if (cells.empty()) return nullptr;
  auto layout = grid::averaged_table_layout(world, *meta, cells);
  if (!layout) return nullptr;
  CachedGrid cache{table,
                   {std::move(layout->col_widths), std::move(layout->row_heights), layout->origin_x, layout->origin_y},
                   {},
                   marks};
  cache.cells.reserve(cells.size());
  for (const auto& cell : cells) cache.cells.insert(cell.entity);
  cached_ = std::move(cache);
  return &cached_->grid;
}

// Replaces all buttons with the set described by the key. Outside the hover zone that set is
// empty, so the call only removes. Sizes are divided by zoom to stay constant on screen.
void TableHoverSystem::rebuild(VoskWorld& world, const GridLayout& grid, const HoverControlsKey& key, float zoom) {
  despawn_controls(world);
  if (!key.in_zone) return;
  const float w = grid::table_visual_extent(grid.col_widths);
  const float h = grid::table_visual_extent(grid.row_heights);
  const float add = kAddButton / zoom;
  // Centre line of the buttons over the columns. Half of the taller button kind is subtracted
  // along with the gap, so plus buttons and pill share one line and neither comes closer to the
  // table than kBandGap on screen.
  const float column_band = grid.origin_y - kBandGap / zoom - std::max(add, kColumnPillShort / zoom) / 2.0f;
  const float row_band = grid.origin_x - kBandGap / zoom - std::max(add, kRowPillShort / zoom) / 2.0f;
  const auto plus = [&](std::string_view kind, std::uint64_t position, float x, float y) {
    const EntityId button = spawn_pill(world, key.table, kind, Json{{"position", position}}, x, y, add, add, zoom);
    // Two crossed bars form the plus sign.
    add_bar(world, button, kBarLong / zoom, kBarThick / zoom);
    add_bar(world, button, kBarThick / zoom, kBarLong / zoom);
    controls_.push_back(button);
  };
  // col_add is set only together with col, which makes the dereference valid. The two buttons
  // insert before and after the hovered column: hovering column 2 offers positions 2 and 3, each
  // placed on its own boundary.
  if (key.col_add) {
    plus("table_add_column", *key.col, grid.col_boundary_x(*key.col), column_band);
    plus("table_add_column", *key.col + 1, grid.col_boundary_x(*key.col + 1), column_band);
  }
  if (key.row_add) {
    plus("table_add_row", *key.row, row_band, grid.row_boundary_y(*key.row));
    plus("table_add_row", *key.row + 1, row_band, grid.row_boundary_y(*key.row + 1));
  }
  // In the margin beside the table no column is under the pointer, so the pill goes to the column
  // nearest the middle. The same fallback serves rows below.
  const std::uint64_t col = key.col.value_or(track_nearest(grid.col_widths, grid.origin_x, grid.origin_x + w / 2.0f));
  const EntityId column_pill =
      spawn_pill(world, key.table, "table_select_column", Json{{"col", col}},
                 grid::table_cell_center(grid.col_widths, col, grid.origin_x), column_band, kPillLong / zoom,
                 kColumnPillShort / zoom, zoom);
  add_dots(world, column_pill, false, zoom);
  controls_.push_back(column_pill);
  const std::uint64_t row = key.row.value_or(track_nearest(grid.row_heights, grid.origin_y, grid.origin_y + h / 2.0f));
  const EntityId row_pill = spawn_pill(world, key.table, "table_select_row", Json{{"row", row}}, row_band,
                                       grid::table_cell_center(grid.row_heights, row, grid.origin_y),
                                       kRowPillShort / zoom, kPillLong / zoom, zoom);
  add_dots(world, row_pill, true, zoom);
  controls_.push_back(row_pill);
}

void TableHoverSystem::update(VoskWorld& world, PreviewState& preview) {
  const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
  const varkel_core::Vec2 pointer = hovered != nullptr ? hovered->world_position : varkel_core::Vec2{0.0f, 0.0f};
  const auto* camera = world.resource<varkel_core::components::runtime_resources::CameraZoom>();
  // The lower bound keeps the divisions by zoom finite.
  const float zoom = camera != nullptr ? std::max(camera->value, 0.01f) : 1.0f;
  const auto* read_only = world.resource<varkel_core::components::runtime_resources::ReadOnlyMode>();
  // Dragging and read-only mode take the buttons away, so no editing control is offered in either
  // state.
  if (preview.dragging || (read_only != nullptr && read_only->value)) return clear(world);
  const auto table = selected_table(world, preview);
  if (!table || !world.contains(*table)) return clear(world);
  const GridLayout* grid = grid_of(world, *table);
  if (grid == nullptr) return;

  const float w = grid::table_visual_extent(grid->col_widths);
  const float h = grid::table_visual_extent(grid->row_heights);
  // The zone is a fixed distance on screen, so in world units it widens as the view zooms out.
  const float margin = kHoverZone / zoom;
  // Measures are rounded so that tiny changes do not force a rebuild: zoom to steps of 1/512,
  // origin and extent to half units on screen. At zoom 1 an origin of 10.2 gives 20 and 10.3 gives
  // 21.
  HoverControlsKey key{std::nullopt, std::nullopt, *table, rounded(512.0f * zoom), rounded(2.0f * zoom * grid->origin_x),
                       rounded(2.0f * zoom * grid->origin_y), rounded(2.0f * zoom * w), rounded(2.0f * zoom * h)};
  key.in_zone = grid->origin_x - margin <= pointer.x && pointer.x <= grid->origin_x + w + margin &&
                grid->origin_y - margin <= pointer.y && pointer.y <= grid->origin_y + h + margin;
  if (key.in_zone) {
    key.col = track_under(grid->col_widths, grid->col_boundary_x(0), pointer.x);
    key.row = track_under(grid->row_heights, grid->row_boundary_y(0), pointer.y);
    // Tests the size on screen, not in the world: a column 100 wide at zoom 0.5 counts as 50.
    // Narrower tracks get no plus buttons, though their pill still appears.
    key.col_add = key.col && grid->col_widths[*key.col] * zoom >= kMinColumnOnScreen;
    key.row_add = key.row && grid->row_heights[*key.row] * zoom >= kMinRowOnScreen;
  }
  // Moving the pointer within one cell leaves the key equal, so the button entities live on and
  // only the highlight below is refreshed.
  if (key != shown_ || table != table_) {
    rebuild(world, *grid, key, zoom);
    shown_ = key;
    table_ = table;
  }

  for (const EntityId button : controls_) {
    const auto* transform = world.get<Transform>(button);
    const auto* geometry = world.get<Geometry>(button);
    if (transform == nullptr || geometry == nullptr || geometry->kind != ShapeKind::RoundedRect) continue;
    // The buttons have no parent, so their position is already in world space and a and b are the
    // full width and height.
    const bool under = std::fabs(pointer.x - transform->position.x) <= geometry->a / 2.0f &&
                       std::fabs(pointer.y - transform->position.y) <= geometry->b / 2.0f;
    const ShapeColor wanted = under ? kButtonHighlight : kButtonFill;
    // Patched only when the colour differs, so a resting pointer causes no change each frame.
    if (const auto* fill = world.get<Fill>(button); fill != nullptr && fill->color != wanted) {
      (void)world.patch<Fill>(button, [&](Fill& f) { f.color = wanted; });
    }
  }
}

}  // namespace varkel_plugin_table::hover
