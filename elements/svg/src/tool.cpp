/*
 * Places SVG icons from pointer input: a press starts a drag, moves update a preview rectangle,
 * and the release returns a spawn request and switches to the select tool. The pressed_ flag links
 * these steps, so moves and releases without an accepted press are ignored. Options set the icon,
 * atlas and default size beforehand.
 */
#include <varkel_plugin_svg/tool.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varkel_plugin_svg/components.hpp>

namespace varkel_plugin_svg::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

constexpr std::uint16_t kPrimaryButton = 0;

void clear_preview(ToolContext& ctx) { ctx.preview.remove_custom(components::kSvgPreviewKey); }

// Returns null when the key is absent or has the wrong type, so callers keep their current value.
// The pointer refers into options and lasts only as long as it does.
const Json* member_of(const Json& options, const char* key, bool (Json::*is_type)() const noexcept) {
  const auto it = options.find(key);
  return it != options.end() && ((*it).*is_type)() ? &*it : nullptr;
}

float at_least_one(const Json& number) { return std::max(static_cast<float>(number.get<double>()), 1.0f); }

}  // namespace

void SvgTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void SvgTool::on_deactivate(ToolContext& ctx) {
  // Drops an unfinished drag, so a release arriving after reactivation can't place an icon.
  pressed_ = false;
  clear_preview(ctx);
  ctx.preview.set_cursor(CursorStyle::Default);
}

void SvgTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  // A string iconName wins over icon; one of another type falls through to it.
  if (const Json* name = member_of(options, "iconName", &Json::is_string)) {
    icon_name_ = name->get<std::string>();
  } else if (const Json* icon = member_of(options, "icon", &Json::is_string)) {
    icon_name_ = icon->get<std::string>();
  }
  if (const Json* atlas = member_of(options, "atlas", &Json::is_string)) atlas_url_ = atlas->get<std::string>();
  if (const Json* width = member_of(options, "width", &Json::is_number)) width_ = at_least_one(*width);
  if (const Json* height = member_of(options, "height", &Json::is_number)) height_ = at_least_one(*height);
  // Applied last, so size overrides both: width 40 with size 24 gives 24 by 24.
  if (const Json* size = member_of(options, "size", &Json::is_number)) width_ = height_ = at_least_one(*size);
}

ToolResponse SvgTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  const std::array<float, 2> pointer{ctx.input.world_position.x, ctx.input.world_position.y};
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    // Without an icon the press is still consumed, but no drag starts and so nothing is placed.
    if (!icon_name_.empty()) {
      pressed_ = true;
      drag_start_ = drag_current_ = pointer;
      ctx.preview.set_cursor(CursorStyle::Crosshair);
    }
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    // Here buttons is a bit mask, unlike the button index in press and release events; bit 0 is
    // the primary button.
    if (!pressed_ || (move->buttons & 1u) == 0) return {};
    drag_current_ = pointer;
    // Sorting the corners makes the size non-negative in any drag direction: (10, 50) to (40, 20)
    // gives centre (25, 35) and size 30 by 30.
    const float x0 = std::min(drag_start_[0], drag_current_[0]);
    const float x1 = std::max(drag_start_[0], drag_current_[0]);
    const float y0 = std::min(drag_start_[1], drag_current_[1]);
    const float y1 = std::max(drag_start_[1], drag_current_[1]);
    ctx.preview.set_custom(components::kSvgPreviewKey,
                           components::SvgPreview{icon_name_, atlas_url_, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f,
                                                  x1 - x0, y1 - y0});
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!pressed_ || up->button != kPrimaryButton) return {};
    pressed_ = false;
    clear_preview(ctx);
    ctx.preview.set_cursor(CursorStyle::Crosshair);
    // The rectangle ends at the last accepted move, while a click is centred on the release
    // position.
    const float x0 = std::min(drag_start_[0], drag_current_[0]);
    const float x1 = std::max(drag_start_[0], drag_current_[0]);
    const float y0 = std::min(drag_start_[1], drag_current_[1]);
    const float y1 = std::max(drag_start_[1], drag_current_[1]);
    std::array<float, 2> centre = pointer;
    std::array<float, 2> size{width_, height_};
    // A click, or a drag thin in either direction, places the configured size.
    if (x1 - x0 > kDragThreshold && y1 - y0 > kDragThreshold) {
      centre = {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
      size = {x1 - x0, y1 - y0};
    }
    // x and y are the icon's centre, as in the preview, not a corner.
    Json record{{"type", components::kSvgIconType}, {"icon", icon_name_},       {"atlas", atlas_url_},
                {"width", from_f32(size[0])},        {"height", from_f32(size[1])}, {"x", from_f32(centre[0])},
                {"y", from_f32(centre[1])}};
    ToolResponse response = ToolResponse::handled();
    varkel_core::tools::SpawnRequest spawn;
    spawn.components.push_back(std::move(record));
    spawn.select = true;
    response.spawn_requests.push_back(std::move(spawn));
    response.switch_tool = "select";
    return response;
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    // Escape leaves the tool even when no drag is under way; other keys stay unhandled.
    if (key->key != "Escape") return {};
    pressed_ = false;
    clear_preview(ctx);
    ctx.preview.set_cursor(CursorStyle::Default);
    ToolResponse response = ToolResponse::handled();
    response.switch_tool = "select";
    return response;
  }
  return {};
}

}  // namespace varkel_plugin_svg::tool
