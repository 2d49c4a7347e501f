/*
 * Turns pointer and key input into requests to spawn a frame. Without a preset the user drags out
 * a rectangle; with one, set through `apply_options`, a single press places a frame centred on the
 * pointer, or `update` places it at the camera when a spawn was requested. The world is not
 * touched here: the tool draws an overlay and returns a ToolResponse carrying the new record.
 * `preset_` and `dragging_` decide which path an event takes.
 */
#include <varkel_plugin_frame/tool.hpp>

#include <cmath>
#include <string>
#include <variant>

#include <fmt/format.h>

#include <varkel_core/tools/tool_manager.hpp>

namespace varkel_plugin_frame::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_core::preview::SelectionBox;
using varkel_core::tools::SpawnRequest;

constexpr std::uint16_t kPrimaryButton = 0;

// Each spawned frame also hands over to the select tool, so one use of the tool makes one frame.
ToolResponse spawn(Json record, bool select) {
  ToolResponse response = ToolResponse::handled();
  SpawnRequest request;
  request.components.push_back(std::move(record));
  request.select = select;
  response.spawn_requests.push_back(std::move(request));
  response.switch_tool = std::string(varkel_core::tools::kSelectTool);
  return response;
}

SelectionBox ghost(float x0, float y0, float x1, float y1) {
  SelectionBox box;
  box.x0 = x0;
  box.y0 = y0;
  box.x1 = x1;
  box.y1 = y1;
  return box;
}

}  // namespace

// Called only once a frame is sure to be spawned, so a drag that is too small uses up no number.
std::string FrameTool::next_title() { return fmt::format("Frame {}", counter_++); }

ToolResponse FrameTool::on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) {
  const Vec2 pointer = ctx.input.world_position;
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    // The press alone creates the frame. No drag starts, so the release that follows is ignored.
    if (preset_) return create_preset_frame(ctx.preview, pointer.x, pointer.y);
    dragging_ = true;
    // Both points start equal, so a release without a move measures 0 × 0 and fails the size
    // check.
    drag_start_ = drag_current_ = pointer;
    update_preview(ctx.preview);
    return ToolResponse::handled();
  }
  if (std::holds_alternative<tool_input::PointerMove>(event)) {
    if (preset_ && !dragging_) {
      const auto size = components::oriented(*preset_, landscape_);
      ctx.preview.clear_overlays();
      ctx.preview.add_overlay(ghost(pointer.x - size.width / 2.0f, pointer.y - size.height / 2.0f,
                                    pointer.x + size.width / 2.0f, pointer.y + size.height / 2.0f));
      return ToolResponse::handled();
    }
    if (!dragging_) return {};
    drag_current_ = pointer;
    update_preview(ctx.preview);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    // Releasing another button does not end the drag.
    if (up->button != kPrimaryButton || !dragging_) return {};
    dragging_ = false;
    ctx.preview.clear_overlays();
    const float w = std::fabs(drag_start_.x - drag_current_.x), h = std::fabs(drag_start_.y - drag_current_.y);
    // Width and height must both exceed the limit. Otherwise the drag ends with no frame and the
    // tool stays active.
    if (!(w > kMinDrag && h > kMinDrag)) return ToolResponse::handled();
    // The record holds the centre: a drag from (100, 50) to (300, 250) gives x 200, y 150 and a
    // size of 200 × 200.
    return spawn(Json{{"type", components::kFrameType},
                      {"x", from_f32((drag_start_.x + drag_current_.x) / 2.0f)},
                      {"y", from_f32((drag_start_.y + drag_current_.y) / 2.0f)},
                      {"width", from_f32(w)},
                      {"height", from_f32(h)},
                      {"title", next_title()}},
                 false);
  }
  // Escape goes back one step at a time, first the drag and then the preset. With neither left it
  // comes back unhandled.
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    if (dragging_) {
      dragging_ = false;
    } else if (preset_) {
      preset_.reset();
    } else {
      return {};
    }
    ctx.preview.clear_overlays();
    return ToolResponse::handled();
  }
  return {};
}

ToolResponse FrameTool::update(ToolContext& ctx) {
  // The request stays pending until a preset is set and no drag is running.
  if (!spawn_requested_ || !preset_ || dragging_) return {};
  spawn_requested_ = false;
  return create_preset_frame(ctx.preview, ctx.input.camera_position.x, ctx.input.camera_position.y);
}

// The preset and its requests are left alone, so options applied before activation still count.
void FrameTool::on_activate(ToolContext& ctx) {
  dragging_ = false;
  ctx.preview.set_cursor(CursorStyle::Crosshair);
}

void FrameTool::on_deactivate(ToolContext& ctx) {
  dragging_ = false;
  ctx.preview.clear_overlays();
  ctx.preview.set_cursor(CursorStyle::Default);
}

void FrameTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto size = options.find("size"); size != options.end() && size->is_string()) {
    preset_ = components::frame_size_from_name(size->get_ref<const std::string&>());
    // Custom has no fixed size, so it means drawing by hand.
    if (preset_ == components::FrameSize::Custom) preset_.reset();
    if (preset_) landscape_ = components::default_landscape(*preset_);
  }
  if (const auto spawn = options.find("spawn"); spawn != options.end() && spawn->is_boolean()) {
    spawn_requested_ = spawn->get<bool>();
  }
  if (const auto focus = options.find("focus"); focus != options.end() && focus->is_boolean()) {
    focus_requested_ = focus->get<bool>();
  }
  // Read after the size, whose default orientation it overrides.
  if (const auto orientation = options.find("orientation"); orientation != options.end()) {
    if (*orientation == "landscape") landscape_ = true;
    if (*orientation == "portrait") landscape_ = false;
  }
}

ToolResponse FrameTool::create_preset_frame(PreviewState& preview, float x, float y) {
  if (!preset_) return ToolResponse::handled();
  Json record{{"type", components::kFrameType},
              {"x", from_f32(x)},
              {"y", from_f32(y)},
              {"title", next_title()},
              {"sizePreset", components::frame_size_name(*preset_)},
              {"orientation", landscape_ ? "landscape" : "portrait"}};
  // Worked out before the preset is cleared, since the size comes from it.
  std::optional<varkel_core::components::BoundingBox> focus;
  if (focus_requested_) {
    const auto size = components::oriented(*preset_, landscape_);
    focus = varkel_core::components::BoundingBox{{x - size.width / 2.0f, y - size.height / 2.0f},
                                                 {x + size.width / 2.0f, y + size.height / 2.0f}};
  }
  // Preset and requests serve for one frame only; the next press starts a free drag.
  preset_.reset();
  dragging_ = spawn_requested_ = focus_requested_ = false;
  preview.clear_overlays();
  ToolResponse response = spawn(std::move(record), true);
  response.focus = focus;
  return response;
}

void FrameTool::update_preview(PreviewState& preview) const {
  preview.clear_overlays();
  if (!dragging_) return;
  // The corners are sorted, so a drag up and to the left from (300, 200) to (100, 50) still draws
  // 100, 50 to 300, 200.
  preview.add_overlay(ghost(std::fmin(drag_start_.x, drag_current_.x), std::fmin(drag_start_.y, drag_current_.y),
                            std::fmax(drag_start_.x, drag_current_.x), std::fmax(drag_start_.y, drag_current_.y)));
}

}  // namespace varkel_plugin_frame::tool
