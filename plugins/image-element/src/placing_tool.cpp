#include <varkel_plugin_image_element/placing_tool.hpp>

#include <algorithm>
#include <cctype>
#include <variant>

#include <varkel_plugin_image_element/record_fields.hpp>

namespace varkel_plugin_image_element::placing_tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using record_fields::typed;
using varkel_core::preview::CursorStyle;

constexpr std::uint16_t kPrimaryButton = 0;

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = "select";
  return response;
}

}  // namespace

void PlacingTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void PlacingTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void PlacingTool::read_spawn(const Json& options) {
  if (const Json* spawn = typed(options, "spawn", &Json::is_boolean); spawn != nullptr && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

ToolResponse PlacingTool::place(float x, float y) const {
  ToolResponse response = back_to_select();
  varkel_core::tools::SpawnRequest spawn;
  spawn.components = build_components(x, y);
  spawn.select = true;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

ToolResponse PlacingTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    // Without a source the press is still the tool's: it must not reach the board.
    if (!has_source()) return ToolResponse::handled();
    return place(ctx.input.world_position.x, ctx.input.world_position.y);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    return back_to_select();
  }
  return {};
}

ToolResponse PlacingTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  spawn_pending_ = false;
  if (!has_source()) return {};
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

namespace options {

void set_url(const Json& options, std::optional<std::string>& url) {
  const Json* value = typed(options, "url", &Json::is_string);
  if (value == nullptr) return;
  const auto& text = value->get_ref<const std::string&>();
  if (std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; })) return;
  url = text;
}

void set_string(const Json& options, std::string_view key, std::string& field) {
  if (const Json* value = typed(options, key, &Json::is_string)) field = value->get<std::string>();
}

void set_at_least(const Json& options, std::string_view key, float least, float& field) {
  if (const Json* value = typed(options, key, &Json::is_number)) field = std::max(record_fields::as_f32(*value), least);
}

}  // namespace options

}  // namespace varkel_plugin_image_element::placing_tool
