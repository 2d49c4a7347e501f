#include <varkel_plugin_video_element/tool.hpp>

#include <algorithm>
#include <cctype>
#include <variant>

#include <varkel_plugin_image_element/record_fields.hpp>
#include <varkel_plugin_video_element/components.hpp>

namespace varkel_plugin_video_element::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_core::preview::CursorStyle;
using varkel_plugin_image_element::record_fields::as_f32;
using varkel_plugin_image_element::record_fields::typed;

constexpr std::uint16_t kPrimaryButton = 0;

bool blank(const std::string& text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

void set_string(const Json& options, std::string_view key, std::string& field) {
  if (const Json* value = typed(options, key, &Json::is_string)) field = value->get<std::string>();
}

void set_at_least(const Json& options, std::string_view key, float least, float& field) {
  if (const Json* value = typed(options, key, &Json::is_number)) field = std::max(as_f32(*value), least);
}

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = "select";
  return response;
}

}  // namespace

void VideoTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void VideoTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void VideoTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const Json* url = typed(options, "url", &Json::is_string); url != nullptr && !blank(url->get_ref<const std::string&>())) {
    url_ = url->get<std::string>();
  }
  set_string(options, "poster_url", poster_url_);
  set_string(options, "object_key", object_key_);
  set_string(options, "poster_object_key", poster_object_key_);
  set_string(options, "filename", filename_);
  set_at_least(options, "duration", 0.0f, duration_);
  set_at_least(options, "width", 1.0f, width_);
  set_at_least(options, "height", 1.0f, height_);
  if (const Json* spawn = typed(options, "spawn", &Json::is_boolean); spawn != nullptr && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

std::vector<Json> VideoTool::build_components(float x, float y) const {
  return {Json{{"type", components::kVideoSourceType},
               {"url", url_.value_or("")},
               {"poster_url", poster_url_},
               {"object_key", object_key_},
               {"poster_object_key", poster_object_key_},
               {"filename", filename_},
               {"duration", from_f32(duration_)},
               {"width", from_f32(width_)},
               {"height", from_f32(height_)},
               {"x", from_f32(x)},
               {"y", from_f32(y)},
               {"zIndex", 1}}};
}

ToolResponse VideoTool::place(float x, float y) const {
  ToolResponse response = back_to_select();
  varkel_core::tools::SpawnRequest spawn;
  spawn.components = build_components(x, y);
  spawn.select = true;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

ToolResponse VideoTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    // Without a video the press is still the tool's: it must not reach the board.
    if (!url_) return ToolResponse::handled();
    return place(ctx.input.world_position.x, ctx.input.world_position.y);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    return back_to_select();
  }
  return {};
}

ToolResponse VideoTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  spawn_pending_ = false;
  if (!url_) return {};
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

}  // namespace varkel_plugin_video_element::tool
