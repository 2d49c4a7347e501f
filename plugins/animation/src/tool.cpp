/*
 * Turns a press, drag and release of the primary button into a request to spawn an animation
 * component. The file path from the options decides whether a press starts a drag; with none set,
 * the press is still consumed, but later moves and releases are ignored. While a drag runs, input
 * events record its two points and update draws the rectangle between them. A finished drag or
 * Escape asks for a switch to the select tool.
 */
#include <varkel_plugin_animation/tool.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varkel_plugin_animation/components.hpp>

namespace varkel_plugin_animation::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

constexpr std::uint16_t kPrimaryButton = 0;
constexpr float kClickSize = 200.0f;

// A NaN coordinate falls back to the other point's.
float lower(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float upper(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

ToolResponse back_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.switch_tool = "select";
  return response;
}

}  // namespace

void AnimationTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  // Options without a string filePath leave the earlier path in place.
  if (const auto path = options.find("filePath"); path != options.end() && path->is_string()) {
    file_path_ = path->get<std::string>();
  }
}

void AnimationTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

// Ends a running drag without spawning anything, so a later release finds no drag to finish.
void AnimationTool::on_deactivate(ToolContext& ctx) {
  dragging_ = false;
  ctx.preview.set_cursor(CursorStyle::Default);
}

ToolResponse AnimationTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  const varkel_core::Vec2 pointer{ctx.input.world_position.x, ctx.input.world_position.y};
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    if (!file_path_.empty()) {
      dragging_ = true;
      drag_start_ = drag_current_ = pointer;
      ctx.preview.set_cursor(CursorStyle::Crosshair);
    }
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    // Here buttons is a mask whose bit 0 is the primary button, whereas button in the press and
    // release events is an index with 0 for primary.
    if (!dragging_ || (move->buttons & 1u) == 0) return {};
    drag_current_ = pointer;
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!dragging_ || up->button != kPrimaryButton) return {};
    dragging_ = false;
    ctx.preview.set_cursor(CursorStyle::Default);
    // The extent ends at the last accepted move, not at the position of the release event.
    const float dx = drag_current_.x - drag_start_.x;
    const float dy = drag_current_.y - drag_start_.y;
    float x = drag_current_.x;
    float y = drag_current_.y;
    float size = kClickSize;
    // A drag must pass the threshold on at least one axis; otherwise it counts as a click and gets
    // the default size, centred on the last point.
    if (std::fabs(dx) > kDragThreshold || std::fabs(dy) > kDragThreshold) {
      const float x0 = std::min(drag_start_.x, drag_current_.x);
      const float x1 = std::max(drag_start_.x, drag_current_.x);
      const float y0 = std::min(drag_start_.y, drag_current_.y);
      const float y1 = std::max(drag_start_.y, drag_current_.y);
      // The component is a square given by its centre. A drag from (10, 20) to (110, 60) gives
      // centre (60, 40) and size 100, the longer side.
      x = (x0 + x1) / 2.0f;
      y = (y0 + y1) / 2.0f;
      size = std::max(x1 - x0, y1 - y0);
    }
    varkel_core::tools::SpawnRequest spawn;
    spawn.components.push_back(Json{{"type", components::kAnimationType},
                                    {"x", from_f32(x)},
                                    {"y", from_f32(y)},
                                    {"size", from_f32(size)},
                                    {"filePath", file_path_}});
    spawn.select = true;
    ToolResponse response = back_to_select();
    response.spawn_requests.push_back(std::move(spawn));
    return response;
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    if (key->key != "Escape") return {};
    dragging_ = false;
    ctx.preview.set_cursor(CursorStyle::Default);
    return back_to_select();
  }
  return {};
}

ToolResponse AnimationTool::update(ToolContext& ctx) {
  // Clearing first keeps rectangles from piling up across updates and removes the last one once
  // the drag is over.
  ctx.preview.clear_overlays();
  if (dragging_) {
    ctx.preview.add_overlay(varkel_core::preview::WorldRect{
        lower(drag_start_.x, drag_current_.x), lower(drag_start_.y, drag_current_.y),
        upper(drag_start_.x, drag_current_.x), upper(drag_start_.y, drag_current_.y)});
  }
  return {};
}

}  // namespace varkel_plugin_animation::tool
