#include <varkel_plugin_task_card/tool.hpp>

#include <algorithm>
#include <variant>

#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_task_card/components.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card::tool {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
namespace tool_input = varkel_core::tools::tool_input;

constexpr std::uint16_t kPrimaryButton = 0;

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = std::string(varkel_core::tools::kSelectTool);
  return response;
}

}  // namespace

Json build_components(std::string_view colour, varkel_core::Vec2 centre) {
  return Json{{"type", components::kTaskCardType},
              {"title", ""},
              {"color", colour},
              {"width", 340},
              {"height", 168},
              {"x", from_f32(centre.x)},
              {"y", from_f32(centre.y)},
              {"zIndex", 1}};
}

TaskCardTool::TaskCardTool() : colour_(components::default_color()) {}

ToolResponse TaskCardTool::place(varkel_core::Vec2 centre) const {
  ToolResponse response = back_to_select();
  varkel_core::tools::SpawnRequest spawn;
  spawn.components.push_back(build_components(colour_, centre));
  // The host selects the card and enters its title editing at once.
  spawn.select = true;
  spawn.enter_interactive = true;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

ToolResponse TaskCardTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    return place(ctx.input.world_position);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    return back_to_select();
  }
  return {};
}

ToolResponse TaskCardTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  spawn_pending_ = false;
  return place(ctx.input.camera_position);
}

void TaskCardTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void TaskCardTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void TaskCardTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto colour = options.find("color"); colour != options.end() && colour->is_string() &&
                                                 !text_rules::blank(colour->get_ref<const std::string&>())) {
    colour_ = colour->get<std::string>();
  }
  if (const auto spawn = options.find("spawn"); spawn != options.end() && spawn->is_boolean() && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

}  // namespace varkel_plugin_task_card::tool
