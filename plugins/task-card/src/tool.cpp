#include <varkel_plugin_task_card/tool.hpp>

#include <algorithm>
#include <variant>

#include <varkel_core/preview.hpp>
#include <varkel_core/tools/placing.hpp>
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
  // The host selects the card and enters its title editing at once.
  return varkel_core::tools::placing::place({build_components(colour_, centre)}, /*enter_interactive=*/true);
}

ToolResponse TaskCardTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  return varkel_core::tools::placing::on_input(event, ctx, [&](varkel_core::Vec2 at) { return place(at); });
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
