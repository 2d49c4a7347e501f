/*
 * Lets the user place a text box by dragging out a rectangle or by clicking. A primary press
 * starts the drag, moves redraw a closed outline, and the release spawns one text record, asks for
 * it to be entered and switches to the select tool; Escape switches without spawning. The drag
 * points live in the tool between events, while the outline and cursor live in the context's
 * preview, so leaving a drag has to clear both.
 */
#include <varkel_plugin_text/tool.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::tool {

namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_plugin_line_element::components::kPolylinePreviewKey;

constexpr std::uint16_t kPrimaryButton = 0;

// Takes back both things a drag puts in the preview. Release, Escape and deactivation share it, so
// the outline does not outlast the drag by one of these ways.
void end_drag_preview(ToolContext& ctx) {
  ctx.preview.remove_custom(kPolylinePreviewKey);
  ctx.preview.set_cursor(CursorStyle::Default);
}

}  // namespace

void TextTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void TextTool::on_deactivate(ToolContext& ctx) {
  // A tool switched away in mid-drag must forget the drag, or a move after the next activation
  // would carry on from the old start.
  dragging_ = false;
  end_drag_preview(ctx);
}

void TextTool::update_preview(ToolContext& ctx) const {
  // A drag may run in any direction: from (30, 50) to (10, 20) it gives the corners (10, 20) and
  // (30, 50).
  const float min_x = std::min(drag_start_[0], drag_current_[0]);
  const float max_x = std::max(drag_start_[0], drag_current_[0]);
  const float min_y = std::min(drag_start_[1], drag_current_[1]);
  const float max_y = std::max(drag_start_[1], drag_current_[1]);
  varkel_plugin_line_element::components::PolylinePreview outline;
  outline.points = {{min_x, min_y}, {max_x, min_y}, {max_x, max_y}, {min_x, max_y}};
  outline.color = outline_color_;
  outline.thickness = outline_width_;
  outline.closed = true;
  ctx.preview.set_custom(kPolylinePreviewKey, std::move(outline));
}

Json TextTool::record(ToolContext& ctx) const {
  Json out{{"type", components::kTextContentType}, {"text", ""}, {"fontSize", 16}};
  const float dx = std::fabs(drag_current_[0] - drag_start_[0]);
  const float dy = std::fabs(drag_current_[1] - drag_start_[1]);
  // Both sides must pass the threshold, so a long but flat drag counts as a click and takes the
  // default width at the pointer, with no height written.
  if (dx > kDragThreshold && dy > kDragThreshold) {
    out["x"] = from_f32(std::min(drag_start_[0], drag_current_[0]));
    out["y"] = from_f32(std::min(drag_start_[1], drag_current_[1]));
    out["width"] = from_f32(dx);
    out["height"] = from_f32(dy);
  } else {
    out["x"] = from_f32(ctx.input.world_position.x);
    out["y"] = from_f32(ctx.input.world_position.y);
    out["width"] = from_f32(kClickBoxWidth);
  }
  return out;
}

ToolResponse TextTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  const std::array<float, 2> pointer{ctx.input.world_position.x, ctx.input.world_position.y};
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    dragging_ = true;
    drag_start_ = drag_current_ = pointer;
    ctx.preview.set_cursor(CursorStyle::Crosshair);
    update_preview(ctx);
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    if (!dragging_ || (move->buttons & 1U) == 0) return {};
    drag_current_ = pointer;
    update_preview(ctx);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!dragging_ || up->button != kPrimaryButton) return {};
    dragging_ = false;
    end_drag_preview(ctx);
    ToolResponse response = ToolResponse::handled();
    varkel_core::tools::SpawnRequest spawn;
    // record reads the drag points, which stay as they were when dragging_ was cleared.
    spawn.components.push_back(record(ctx));
    spawn.enter_interactive = true;
    response.spawn_requests.push_back(std::move(spawn));
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    if (key->code != "Escape") return {};
    dragging_ = false;
    end_drag_preview(ctx);
    ToolResponse response = ToolResponse::handled();
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  return {};
}

}  // namespace varkel_plugin_text::tool
