#include <varkel_plugin_flip_card/tool.hpp>

#include <variant>

#include <varkel_core/preview.hpp>
#include <varkel_core/tools/placing.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_flip_card/components.hpp>

namespace varkel_plugin_flip_card::tool {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
namespace tool_input = varkel_core::tools::tool_input;

}  // namespace

Json build_components(bool horizontal, varkel_core::Vec2 centre) {
  return Json{{"type", components::kFlipCardType},
              {"x", from_f32(centre.x)},
              {"y", from_f32(centre.y)},
              {"width", horizontal ? 440 : 300},
              {"height", horizontal ? 300 : 420},
              {"orientation", horizontal ? "horizontal" : "vertical"},
              {"front", {{"text", ""}}},
              {"back", {{"text", ""}}},
              {"zIndex", 1}};
}

ToolResponse FlipCardTool::place(varkel_core::Vec2 centre) const {
  // The host selects the card and opens its front for typing at once.
  return varkel_core::tools::placing::place({build_components(horizontal_, centre)}, /*enter_interactive=*/true);
}

ToolResponse FlipCardTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  return varkel_core::tools::placing::on_input(event, ctx, [&](varkel_core::Vec2 at) { return place(at); });
}

ToolResponse FlipCardTool::update(ToolContext& ctx) {
  if (!spawn_requested_) return {};
  spawn_requested_ = false;
  return place(ctx.input.camera_position);
}

void FlipCardTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void FlipCardTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void FlipCardTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto orientation = options.find("orientation"); orientation != options.end() && orientation->is_string()) {
    horizontal_ = orientation->get_ref<const std::string&>() == "horizontal";
  }
  if (const auto spawn = options.find("spawn"); spawn != options.end() && spawn->is_boolean() && spawn->get<bool>()) {
    spawn_requested_ = true;
  }
}

}  // namespace varkel_plugin_flip_card::tool
