/*
 * Turns raw pointer and key events into calls on a StrokeInput. A primary press begins a stroke, a
 * move with the button held extends it, the release finishes it, and Escape or a cancelled pointer
 * abandons it. Apart from a press, an event with no open stroke gets the empty response.
 */
#include <varkel_plugin_pen_element/stroke_input.hpp>

#include <cstdint>

namespace varkel_plugin_pen_element::stroke_input {
namespace {

namespace tool_input = varkel_core::tools::tool_input;

constexpr std::uint16_t kPrimaryButton = 0;
// This is a bit tested in the mask of held buttons, whereas kPrimaryButton is compared with the
// one button that changed.
constexpr std::uint16_t kPrimaryHeld = 1;

}  // namespace

ToolResponse route(const tool_input::RawInputEvent& event, ToolContext& ctx, StrokeInput& tool) {
  const Vec2 pointer = ctx.input.world_position;
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    tool.begin(ctx, pointer, down->pressure);
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    if (!tool.drawing() || (move->buttons & kPrimaryHeld) == 0) return {};
    tool.extend(ctx, pointer, move->pressure);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!tool.drawing() || up->button != kPrimaryButton) return {};
    // The tool's own response is passed on, since it may carry a spawn request.
    return tool.finish(ctx);
  }
  const auto* key = std::get_if<tool_input::KeyDown>(&event);
  const bool escape = key != nullptr && (key->key == "Escape" || key->code == "Escape");
  // A lost pointer must not leave a stroke open: abandoned as Escape abandons it.
  if ((escape || std::holds_alternative<tool_input::PointerCancel>(event)) && tool.drawing()) {
    tool.abandon(ctx);
    return ToolResponse::handled();
  }
  return {};
}

}  // namespace varkel_plugin_pen_element::stroke_input
