/*
 * Shared behaviour of tools that place an element. A press puts the element under the pointer, and
 * a spawn asked for through the options puts one at the camera position on the next update. Both
 * go through place, which takes its components from build_components, and both need has_source to
 * hold first. The option setters change a field only when the value has the right type.
 */
#include <varkel_plugin_image_element/placing_tool.hpp>

#include <algorithm>
#include <cctype>
#include <variant>

#include <varkel_core/tools/placing.hpp>
#include <varkel_plugin_image_element/record_fields.hpp>

namespace varkel_plugin_image_element::placing_tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using record_fields::typed;
using varkel_core::preview::CursorStyle;

}  // namespace

void PlacingTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void PlacingTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void PlacingTool::read_spawn(const Json& options) {
  // Only true has an effect: a later false or a missing key does not cancel a spawn already
  // pending.
  if (const Json* spawn = typed(options, "spawn", &Json::is_boolean); spawn != nullptr && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

ToolResponse PlacingTool::place(float x, float y) const {
  return varkel_core::tools::placing::place(build_components(x, y));
}

ToolResponse PlacingTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  return varkel_core::tools::placing::on_input(event, ctx, [&](varkel_core::Vec2 at) {
    // Without a source the press is still the tool's: it must not reach the board.
    return has_source() ? place(at.x, at.y) : ToolResponse::handled();
  });
}

ToolResponse PlacingTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  // Cleared before the source check, so a spawn asked for without a source is dropped, not kept
  // until one turns up.
  spawn_pending_ = false;
  if (!has_source()) return {};
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

namespace options {

void set_url(const Json& options, std::optional<std::string>& url, std::string_view key) {
  const Json* value = typed(options, key, &Json::is_string);
  if (value == nullptr) return;
  const auto& text = value->get_ref<const std::string&>();
  // An empty or blank text keeps the url already set; set_string, in contrast, accepts an empty
  // value.
  if (std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; })) return;
  url = text;
}

void set_string(const Json& options, std::string_view key, std::string& field) {
  if (const Json* value = typed(options, key, &Json::is_string)) field = value->get<std::string>();
}

void set_at_least(const Json& options, std::string_view key, float least, float& field) {
  // Raised to the minimum rather than rejected: with a least of 1, a value of -5 stores 1.
  if (const Json* value = typed(options, key, &Json::is_number)) field = std::max(record_fields::as_f32(*value), least);
}

}  // namespace options

}  // namespace varkel_plugin_image_element::placing_tool
