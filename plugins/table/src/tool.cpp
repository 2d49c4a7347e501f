/*
 * Places a new table in the world, either where the primary button is pressed or, when the options
 * ask for it, at the camera position on the next update. Both paths go through place, which
 * returns spawn commands for the table and its cells together with a switch back to the select
 * tool. Entity ids are reserved before the commands are built, because the table's records name
 * its cells and each cell's records name the table.
 */
#include <varkel_plugin_table/tool.hpp>

#include <algorithm>
#include <variant>

#include <varkel_core/tagged_json.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/grid.hpp>

namespace varkel_plugin_table::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_core::preview::CursorStyle;
using varkel_core::world_command::Spawn;

constexpr std::uint16_t kPrimaryButton = 0;

// Serves for any pair of floats; sizes are written with it as well.
Json position(float x, float y) { return Json::array({from_f32(x), from_f32(y)}); }

Json transform_record(float x, float y) {
  return Json{{"type", "transform"}, {"position", position(x, y)}, {"rotation", 0}, {"scale", Json::array({1, 1})}};
}

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = std::string(varkel_core::tools::kSelectTool);
  return response;
}

// A missing or zero count falls back to kDefaultTracks, and larger ones are capped at
// kMaxToolTracks. The result therefore never asks for an empty table as long as both constants are
// above zero.
std::uint64_t track_option(const Json& options, const char* key) {
  const auto value = varkel_core::tagged_json::count(options, key).value_or(0);
  return value == 0 ? kDefaultTracks : std::min(value, kMaxToolTracks);
}

}  // namespace

// With fill opacity 0 only the border of a new cell is visible, although a fill colour is
// recorded.
Json new_cell_shape_record(float center_x, float center_y, float width, float height) {
  return Json{{"type", "shape"},           {"shape", "rect"},          {"position", position(center_x, center_y)},
              {"size", position(width, height)}, {"fillColor", "#FFFFFF"}, {"fillOpacity", 0},
              {"strokeColor", "#9CA3AF"},  {"strokeWidth", 1.5},       {"text", ""},
              {"textLayoutMode", "bounds"}, {"padding", 12},           {"fontSize", 18},
              {"alignment", "center"},     {"verticalAlign", "middle"}};
}

// The complete record set for one cell. Centre and size appear both in the transform and bounds
// records and in the shape record, so a change to one has to be made in the other too.
std::vector<Json> new_cell_records(EntityId table, std::uint64_t row, std::uint64_t col, float center_x,
                                   float center_y, float width, float height) {
  return {Json{{"type", "entity_type"}, {"entity_type", components::kTableCellKind}},
          transform_record(center_x, center_y),
          Json{{"type", "bounds"}, {"size", position(width, height)}},
          new_cell_shape_record(center_x, center_y, width, height),
          Json{{"type", "group.member"}, {"group", varkel_core::entity::to_json(table)}},
          Json{{"type", components::kTableCellType}, {"row", row}, {"col", col}}};
}

// Builds one command for the table, followed by one per cell in row order, with (x, y) as the
// centre of the table. Two rows and three columns give seven commands. The world is only asked for
// ids here; the entities come into being when the commands are run.
std::vector<WorldCommand> build_spawn_commands(std::uint64_t rows, std::uint64_t cols,
                                               const varkel_core::world::VoskWorld& world, float x, float y) {
  const EntityId table = world.reserve_entity();
  std::vector<EntityId> cells;
  cells.reserve(rows * cols);
  Json members = Json::array();
  for (std::uint64_t i = 0; i < rows * cols; ++i) {
    cells.push_back(world.reserve_entity());
    members.push_back(varkel_core::entity::to_json(cells.back()));
  }
  const float frows = static_cast<float>(rows), fcols = static_cast<float>(cols);
  std::vector<WorldCommand> commands;
  commands.reserve(cells.size() + 1);
  commands.push_back({Spawn{table,
                            {Json{{"type", "entity_type"}, {"entity_type", components::kTableKind}},
                             Json{{"type", "group"}},
                             Json{{"type", "group.members"}, {"members", std::move(members)}},
                             Json{{"type", components::kTableMetaType}, {"rows", rows}, {"cols", cols}},
                             transform_record(x, y),
                             Json{{"type", "bounds"},
                                  {"size", position(fcols * kNewColumnWidth + grid::kGridLine,
                                                    frows * kNewRowHeight + grid::kGridLine)}}}}});
  // Each cell is one grid line larger than the track spacing, so neighbours overlap by a line and
  // share a border. Three columns then span three column widths plus one grid line, the same
  // extent as the table's bounds above.
  const float width = kNewColumnWidth + grid::kGridLine, height = kNewRowHeight + grid::kGridLine;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      // Centres are spread evenly around x. With three columns they lie one column width left of
      // x, at x, and one column width right of it.
      const float cx = x - fcols * (kNewColumnWidth / 2.0f) + (static_cast<float>(c) + 0.5f) * kNewColumnWidth;
      const float cy = y - frows * (kNewRowHeight / 2.0f) + (static_cast<float>(r) + 0.5f) * kNewRowHeight;
      // Row-major index: in a table with three columns, row 1 and column 2 use id 5.
      commands.push_back({Spawn{cells[r * cols + c], new_cell_records(table, r, c, cx, cy, width, height)}});
    }
  }
  return commands;
}

ToolResponse TableTool::place(ToolContext& ctx, varkel_core::Vec2 at) const {
  ToolResponse response = back_to_select();
  response.commands = build_spawn_commands(rows_, cols_, ctx.world, at.x, at.y);
  return response;
}

// Only a primary press and Escape are acted on; all other input gets an empty response. Escape
// leaves the tool without placing anything.
ToolResponse TableTool::on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    return place(ctx, ctx.input.world_position);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    return back_to_select();
  }
  return {};
}

ToolResponse TableTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  // Cleared before placing, so one request yields one table however often update runs.
  spawn_pending_ = false;
  return place(ctx, ctx.input.camera_position);
}

void TableTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void TableTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

// Both counts are set on every call, so an option left out returns to the default instead of
// keeping its earlier value.
void TableTool::apply_options(const Json& options) {
  rows_ = track_option(options, "rows");
  cols_ = track_option(options, "cols");
  if (const Json* spawn = varkel_core::tagged_json::member(options, "spawn");
      spawn != nullptr && spawn->is_boolean() && spawn->get<bool>()) {
    // Only remembered here, since no tool context is at hand to place with; update does the
    // spawning. A later call without the flag does not cancel a pending request.
    spawn_pending_ = true;
  }
}

}  // namespace varkel_plugin_table::tool
