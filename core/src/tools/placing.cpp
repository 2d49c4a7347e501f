/*
 * Builds the responses of tools that place something and then hand over to the select tool.
 * Placing at a point turns the tool's records into one spawn request that selects the result, and
 * the same response carries the tool switch. PlaceAndEditTool gets there from input or from a
 * pending spawn option.
 */
#include <varkel_core/tools/placing.hpp>

#include <string>

#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool_manager.hpp>

namespace varkel_core::tools::placing {

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = std::string(kSelectTool);
  return response;
}

ToolResponse place(std::vector<varkel_base::json::Json> records, bool enter_interactive) {
  ToolResponse response = back_to_select();
  SpawnRequest spawn;
  spawn.components = std::move(records);
  spawn.select = true;
  spawn.enter_interactive = enter_interactive;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

ToolResponse PlaceAndEditTool::place(Vec2 centre) const { return placing::place(records(centre), true); }

ToolResponse PlaceAndEditTool::on_input(const RawInputEvent& event, ToolContext& ctx) {
  return placing::on_input(event, ctx, [&](Vec2 at) { return place(at); });
}

ToolResponse PlaceAndEditTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  // Cleared before placing, so one option leads to one spawn.
  spawn_pending_ = false;
  return place(ctx.input.camera_position);
}

void PlaceAndEditTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(preview::CursorStyle::Crosshair); }

void PlaceAndEditTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(preview::CursorStyle::Default); }

void PlaceAndEditTool::apply_options(const varkel_base::json::Json& options) {
  if (!options.is_object()) return;
  apply_own_options(options);
  // Only a literal true counts. The spawn waits for update, because the camera position it is
  // placed at comes from the tool context.
  if (const auto spawn = options.find("spawn"); spawn != options.end() && spawn->is_boolean() && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

}  // namespace varkel_core::tools::placing
