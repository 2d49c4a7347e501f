/*
 * Turns a press, drag and release on the board into a request for a new layout container. The
 * press stores the start point and sets dragging_, moves update the current point and the marquee,
 * and the release hands the final box to spawn_layout, which also asks for the select tool. Moves
 * and releases are ignored unless dragging_ is set, so the press must come first. Escape,
 * activation and deactivation reset the flag.
 */
#include <varkel_plugin_layout/tool.hpp>

#include <cmath>
#include <string>
#include <variant>

#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_layout/components.hpp>

namespace varkel_plugin_layout::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

constexpr std::uint16_t kPrimaryButton = 0;
constexpr float kMinDrag = 10.0f;
constexpr float kClickWidth = 480.0f;
constexpr float kClickHeight = 320.0f;

}  // namespace

// x and y are the centre of the new box, not its corner; on_input passes the midpoint of a drag.
ToolResponse spawn_layout(float x, float y, float width, float height) {
  varkel_core::tools::SpawnRequest request;
  request.select = true;
  request.components = {
      Json{{"type", "entity_type"}, {"entity_type", components::kLayoutKind}},
      Json{{"type", "disable-shape-text"}},
      Json{{"type", components::kLayoutType},
           {"mode", "grid"},
           {"gridColumns", 0},
           {"gridRows", 0},
           {"gapX", 16},
           {"gapY", 16},
           {"padding", {{"top", 24}, {"right", 24}, {"bottom", 24}, {"left", 24}}}},
      Json{{"type", "transform"},
           {"position", Json::array({from_f32(x), from_f32(y)})},
           {"rotation", 0},
           {"scale", Json::array({1, 1})}},
      Json{{"type", "shape"},
           {"shape", "rect"},
           {"size", Json::array({from_f32(width), from_f32(height)})},
           {"fillColor", "#F8FAFC40"},
           {"strokeColor", "#94A3B8"},
           {"strokeWidth", 2}},
  };
  ToolResponse response = ToolResponse::handled();
  response.spawn_requests.push_back(std::move(request));
  response.switch_tool = std::string(varkel_core::tools::kSelectTool);
  return response;
}

ToolResponse LayoutTool::on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) {
  const Vec2 pointer = ctx.input.world_position;
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    dragging_ = true;
    // Both points start equal, so a release without a move measures 0 by 0 and takes the click
    // path.
    start_ = current_ = pointer;
    update_preview(ctx.preview);
    return ToolResponse::handled();
  }
  if (std::holds_alternative<tool_input::PointerMove>(event)) {
    if (!dragging_) return {};
    current_ = pointer;
    update_preview(ctx.preview);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (up->button != kPrimaryButton || !dragging_) return {};
    dragging_ = false;
    ctx.preview.clear_overlays();
    const float w = std::fabs(current_.x - start_.x), h = std::fabs(current_.y - start_.y);
    // Both sides must exceed the minimum: a drag from (0, 0) to (200, 100) spawns 200 by 100
    // around (100, 50), while one of 200 by 8 counts as a click.
    if (w > kMinDrag && h > kMinDrag) {
      return spawn_layout((start_.x + current_.x) / 2.0f, (start_.y + current_.y) / 2.0f, w, h);
    }
    // The click box is centred on the press: at (0, 0) it spans -240 to 240 across and -160 to 160
    // down.
    return spawn_layout(start_.x, start_.y, kClickWidth, kClickHeight);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->code == "Escape") {
    dragging_ = false;
    ctx.preview.clear_overlays();
    return ToolResponse::handled();
  }
  return {};
}

void LayoutTool::on_activate(ToolContext& ctx) {
  dragging_ = false;
  ctx.preview.set_cursor(CursorStyle::Crosshair);
}

void LayoutTool::on_deactivate(ToolContext& ctx) {
  dragging_ = false;
  ctx.preview.clear_overlays();
  ctx.preview.set_cursor(CursorStyle::Default);
}

// The marquee in world units: start and current are board points.
void LayoutTool::update_preview(varkel_core::preview::PreviewState& preview) const {
  // Clearing first makes each move replace the marquee instead of stacking another one on it.
  preview.clear_overlays();
  if (!dragging_) return;
  // The corners are sorted, so dragging up or to the left still gives a minimum below the maximum.
  preview.add_overlay(varkel_core::preview::WorldRect{std::fmin(start_.x, current_.x), std::fmin(start_.y, current_.y),
                                                       std::fmax(start_.x, current_.x), std::fmax(start_.y, current_.y)});
}

}  // namespace varkel_plugin_layout::tool
