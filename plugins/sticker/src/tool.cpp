/*
 * Turns a press, drag and release into one spawn request for a sticker or sticker stack record.
 * Options set the kind, colour and author beforehand; a press then starts a drag, moves update its
 * far corner and redraw the outline, and the release builds the record and hands over to the
 * select tool. The outline and the record take their box from the same function, so a dragged
 * record lands where the outline stood. Release, Escape and deactivation all clear the pressed
 * flag and the outline, so no later release can spawn from an old drag.
 */
#include <varkel_plugin_sticker/tool.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_sticker/colors.hpp>

#include "trim.hpp"

namespace varkel_plugin_sticker::tool {

namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_plugin_line_element::components::kPolylinePreviewKey;

// Compared with the button index of down and up events; move events carry a bit mask instead,
// tested with 1U.
constexpr std::uint16_t kPrimaryButton = 0;

// Zero counts as positive, so an axis without movement grows right or down.
float sign_of(float difference) { return difference < 0.0f ? -1.0f : 1.0f; }

// A missing key and a value that is not a string both give an empty string.
std::string text_or_empty(const Json& options, std::string_view key) {
  const auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

void end_preview(ToolContext& ctx, CursorStyle cursor) {
  ctx.preview.remove_custom(kPolylinePreviewKey);
  ctx.preview.set_cursor(std::move(cursor));
}

}  // namespace

// The axis dragged further in proportion to the base sets the scale, and the other follows to keep
// the aspect. With base 160 by 180, a drag from (0, 0) to (80, -45) has ratios 0.5 and 0.25, so
// the box runs from (0, -90) to (80, 0). Both sides of the base must be above zero, as they
// divide.
BoundingBox proportional_drag_rect(Vec2 start, Vec2 current, Vec2 base) {
  const float dx = current.x - start.x;
  const float dy = current.y - start.y;
  const float scale = std::max({std::fabs(dx) / base.x, std::fabs(dy) / base.y, 0.0f});
  const Vec2 far{start.x + sign_of(dx) * base.x * scale, start.y + sign_of(dy) * base.y * scale};
  return {{std::fmin(start.x, far.x), std::fmin(start.y, far.y)}, {std::fmax(start.x, far.x), std::fmax(start.y, far.y)}};
}

std::string_view StickerTool::icon() const { return "sticker"; }

// Options that are no object change nothing, and a missing colour keeps the last one. A colour
// text that cannot be read as hex still goes into the record, while the outline keeps its earlier
// colour.
void StickerTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto colour = options.find("color"); colour != options.end() && colour->is_string()) {
    colour_text_ = colour->get<std::string>();
    // Read as the note reads it, so that the outline shows the note's colour; opaque, since
    // it is a line over the board.
    if (const auto read = colors::read_hex_color(colour_text_)) preview_colour_ = {read->r, read->g, read->b, 1.0f};
  }
  // Kind and author are worked out afresh on each call, so leaving them out clears the author and,
  // unless the tool's own name means a stack, goes back to single notes.
  const auto mode = options.find("mode");
  stack_ = name_ == kStickerStackTool || (mode != options.end() && mode->is_string() && *mode == "stack");
  author_user_id_ = text_or_empty(options, "authorUserId");
  author_display_name_ = trim::trimmed(text_or_empty(options, "authorDisplayName"));
}

void StickerTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void StickerTool::on_deactivate(ToolContext& ctx) {
  pressed_ = false;
  end_preview(ctx, CursorStyle::Default);
}

void StickerTool::update_preview(ToolContext& ctx) const {
  const BoundingBox box = proportional_drag_rect(drag_start_, drag_current_, stack_ ? kStackSize : kStickerSize);
  varkel_plugin_line_element::components::PolylinePreview outline;
  outline.points = {{box.min.x, box.min.y}, {box.max.x, box.min.y}, {box.max.x, box.max.y}, {box.min.x, box.max.y}};
  outline.color = preview_colour_;
  outline.thickness = preview_width_;
  outline.closed = true;
  ctx.preview.set_custom(kPolylinePreviewKey, std::move(outline));
}

// A click gives the standard size centred on the release point; a drag gives the box of the last
// move, which is the one the outline showed.
Json StickerTool::record(Vec2 release) const {
  const Vec2 base = stack_ ? kStackSize : kStickerSize;
  Vec2 centre = release;
  Vec2 size = base;
  // Both axes must pass the tolerance: a long but perfectly level drag still counts as a click.
  if (std::fabs(drag_current_.x - drag_start_.x) > kClickTolerance &&
      std::fabs(drag_current_.y - drag_start_.y) > kClickTolerance) {
    const BoundingBox box = proportional_drag_rect(drag_start_, drag_current_, base);
    centre = box.center();
    size = box.size();
  }
  return Json{{"type", stack_ ? kStickerStackTool : kStickerTool},
              {"x", from_f32(centre.x)},
              {"y", from_f32(centre.y)},
              {"width", from_f32(size.x)},
              {"height", from_f32(size.y)},
              {"color", colour_text_},
              {"authorUserId", author_user_id_},
              {"authorDisplayName", author_display_name_}};
}

ToolResponse StickerTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  const Vec2 pointer = ctx.input.world_position;
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    pressed_ = true;
    drag_start_ = drag_current_ = pointer;
    ctx.preview.set_cursor(CursorStyle::Crosshair);
    update_preview(ctx);
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<tool_input::PointerMove>(&event)) {
    // Moves before a press, or with the primary button up, leave the box as it was and go
    // unhandled.
    if (!pressed_ || (move->buttons & 1U) == 0) return {};
    drag_current_ = pointer;
    update_preview(ctx);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<tool_input::PointerUp>(&event)) {
    if (!pressed_ || up->button != kPrimaryButton) return {};
    pressed_ = false;
    end_preview(ctx, CursorStyle::Crosshair);
    ToolResponse response = ToolResponse::handled();
    varkel_core::tools::SpawnRequest spawn;
    spawn.components.push_back(record(pointer));
    spawn.select = true;
    spawn.enter_interactive = true;
    response.spawn_requests.push_back(std::move(spawn));
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  // Escape leaves the tool whether or not a drag is under way, and nothing is spawned.
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event)) {
    if (key->code != "Escape") return {};
    pressed_ = false;
    end_preview(ctx, CursorStyle::Default);
    ToolResponse response = ToolResponse::handled();
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  return {};
}

}  // namespace varkel_plugin_sticker::tool
