#include <varkel_plugin_image_element/tool.hpp>

#include <algorithm>
#include <variant>

#include <varkel_plugin_image_element/components.hpp>

namespace varkel_plugin_image_element::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

constexpr std::uint16_t kPrimaryButton = 0;

const Json* member_of(const Json& options, const char* key, bool (Json::*is_type)() const noexcept) {
  const auto it = options.find(key);
  return it != options.end() && ((*it).*is_type)() ? &*it : nullptr;
}

bool blank(const std::string& text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = "select";
  return response;
}

}  // namespace

void ImageTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void ImageTool::on_deactivate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

void ImageTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const Json* url = member_of(options, "url", &Json::is_string); url != nullptr && !blank(url->get_ref<const std::string&>())) {
    url_ = url->get<std::string>();
  }
  if (const Json* key = member_of(options, "object_key", &Json::is_string)) object_key_ = key->get<std::string>();
  if (const Json* width = member_of(options, "width", &Json::is_number)) {
    width_ = std::max(static_cast<float>(width->get<double>()), 1.0f);
  }
  if (const Json* height = member_of(options, "height", &Json::is_number)) {
    height_ = std::max(static_cast<float>(height->get<double>()), 1.0f);
  }
  if (const Json* spawn = member_of(options, "spawn", &Json::is_boolean); spawn != nullptr && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

ToolResponse ImageTool::place(float x, float y) const {
  Json record{{"type", components::kImageSourceType},
              {"url", *url_},
              {"object_key", object_key_},
              {"width", from_f32(width_)},
              {"height", from_f32(height_)},
              {"x", from_f32(x)},
              {"y", from_f32(y)},
              {"zIndex", 1}};
  ToolResponse response = back_to_select();
  varkel_core::tools::SpawnRequest spawn;
  spawn.components.push_back(std::move(record));
  spawn.select = true;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

ToolResponse ImageTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    // Without a picture the press is still the tool's: it must not reach the board.
    if (!url_) return ToolResponse::handled();
    return place(ctx.input.world_position.x, ctx.input.world_position.y);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    return back_to_select();
  }
  return {};
}

ToolResponse ImageTool::update(ToolContext& ctx) {
  if (!spawn_pending_) return {};
  spawn_pending_ = false;
  if (!url_) return {};
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

}  // namespace varkel_plugin_image_element::tool
