/*
 * Runs the drawing gesture of a stroke tool, with a StrokeToolKind supplying the defaults, the
 * preview access and the final shaping. on_input stores the zoom and hands the event to
 * stroke_input::route, which calls back into begin, extend and finish. Accepted positions collect
 * in raw_points_, and live_ decides when the preview is rebuilt from them. finish shapes the raw
 * points anew, clears the gesture state and returns a request to spawn the record.
 */
#include <varkel_plugin_pen_element/stroke_tool.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include <varkel_plugin_pen_element/stroke_points.hpp>
#include <varkel_plugin_pen_element/stroke_record.hpp>

namespace varkel_plugin_pen_element::stroke_tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

std::optional<StrokeColor> hex_color(std::string_view text) {
  // For text of nothing but # the search returns npos, which the min turns into the full length;
  // the empty rest is refused below.
  text.remove_prefix(std::min(text.find_first_not_of('#'), text.size()));
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Requires the whole text to be one hex number that fits 32 bits, so trailing characters and
  // overflow are refused.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // The low 24 bits hold the channels: FF8000 gives red 255, green 128 and blue 0 before the
  // division.
  const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xFFU) / 255.0f; };
  return StrokeColor{channel(16), channel(8), channel(0), 1.0f};
}

float number_or(const Json& object, const char* key, float fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<float>() : fallback;
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// The least distance between captured points, in world units, shrinks as the zoom grows: 2.5 at
// zoom 1, and 0.4 at zoom 10, where 0.25 meets the lower limit.
float spacing(float zoom) { return std::clamp(2.5f / std::max(zoom, 0.1f), 0.4f, 6.0f); }

std::optional<StrokeColor> option_color(const Json& value) {
  if (value.is_string()) return hex_color(value.get_ref<const std::string&>());
  if (value.is_object()) {
    return StrokeColor{number_or(value, "r", 0.0f), number_or(value, "g", 0.0f), number_or(value, "b", 0.0f),
                       number_or(value, "a", 1.0f)};
  }
  return std::nullopt;
}

StrokeTool::StrokeTool(const StrokeToolKind& kind, const varkel_base::clock::Clock& clock)
    : kind_(kind), clock_(clock), color_(kind.color), thickness_(kind.thickness), opacity_(kind.opacity) {}

// A missing or non-numeric thickness or opacity keeps the current value, while a colour that is
// present but unreadable goes back to the kind's colour.
void StrokeTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto it = options.find("thickness"); it != options.end() && it->is_number()) {
    thickness_ = std::max(it->get<float>(), 1.0f);
  }
  if (const auto it = options.find("opacity"); it != options.end() && it->is_number()) {
    opacity_ = std::clamp(it->get<float>(), 0.0f, 1.0f);
  }
  if (const auto it = options.find("color"); it != options.end()) color_ = option_color(*it).value_or(kind_.color);
}

void StrokeTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

// Leaving the tool drops an open stroke without spawning it.
void StrokeTool::on_deactivate(ToolContext& ctx) { end_stroke(ctx.preview); }

StrokeColor StrokeTool::shown_color() const {
  // The colour's own alpha never shows: the opacity is the stroke's alpha.
  return {color_[0], color_[1], color_[2], std::clamp(opacity_, 0.0f, 1.0f)};
}

bool StrokeTool::add_point(Vec2 point) {
  // A device glitch can reach world coordinates; such a point would poison every later step.
  if (!finite(point)) return false;
  // The spacing applies from the third point on, so a very short drag still gets its second point.
  if (raw_points_.size() >= 2) {
    const Vec2 last = raw_points_.back();
    if (std::hypot(point.x - last.x, point.y - last.y) < spacing(zoom_)) return false;
  }
  raw_points_.push_back(point);
  return true;
}

void StrokeTool::update_live_stroke(PreviewState& preview) {
  // Asked before the preview is touched: past this line the shown stroke is moved out and must be
  // put back or removed.
  if (!live_.due(raw_points_.size())) return;
  std::optional<Stroke> shown = kind_.take_preview(preview);
  // Tells live_ whether the stroke it is given is the one shown before or a blank one.
  const bool current = shown.has_value();
  Stroke stroke = current ? std::move(*shown) : Stroke{};
  if (!live_.update(raw_points_, zoom_, clock_.now_ms(), kind_.prefix_points, stroke, current)) {
    preview.remove_custom(kind_.preview_key);
    return;
  }
  stroke.color = shown_color();
  stroke.thickness = thickness_;
  kind_.put_preview(preview, std::move(stroke));
}

void StrokeTool::end_stroke(PreviewState& preview) {
  drawing_ = false;
  raw_points_.clear();
  live_.clear();
  preview.remove_custom(kind_.preview_key);
  preview.set_cursor(CursorStyle::Default);
}

ToolResponse StrokeTool::finish(ToolContext& ctx) {
  // Must come before end_stroke, which clears the raw points.
  std::vector<Vec2> points = kind_.final_points(raw_points_, zoom_);
  end_stroke(ctx.preview);
  ToolResponse response = ToolResponse::handled();
  // Too few points spawn nothing, yet the release still counts as handled.
  if (points.size() < 2) return response;
  Stroke stroke;
  // The handles are built before points is moved from.
  stroke.handles = stroke_points::build_handles(points);
  stroke.points = std::move(points);
  stroke.color = shown_color();
  stroke.thickness = thickness_;
  varkel_core::tools::SpawnRequest request;
  request.components.push_back(stroke_record::write_stroke(stroke, kind_.record_type));
  response.spawn_requests.push_back(std::move(request));
  return response;
}

ToolResponse StrokeTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  // Refreshed on each event, so spacing and simplification follow a zoom change during a stroke.
  zoom_ = ctx.input.zoom;
  return stroke_input::route(event, ctx, *this);
}

void StrokeTool::begin(ToolContext& ctx, Vec2 pointer, float /*pressure*/) {
  // A stroke still open is dropped, and so is what its preview showed.
  if (drawing_) ctx.preview.remove_custom(kind_.preview_key);
  drawing_ = true;
  // Cleared before the first point is added, so its spacing is not measured from the previous
  // stroke.
  raw_points_.clear();
  live_.start();
  (void)add_point(pointer);
  ctx.preview.set_cursor(CursorStyle::Crosshair);
}

void StrokeTool::extend(ToolContext& ctx, Vec2 pointer, float /*pressure*/) {
  // A rejected point is neither counted by live_ nor drawn.
  if (!add_point(pointer)) return;
  live_.captured();
  update_live_stroke(ctx.preview);
}

}  // namespace varkel_plugin_pen_element::stroke_tool
