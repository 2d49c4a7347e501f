/*
 * Captures a pointer stroke, shows its outline while it is being drawn and asks for a stroke
 * entity once it is finished. Input goes to the pen element's router together with this tool,
 * whose begin, extend and finish carry the stages. add_point feeds points_ and the incremental
 * outline in live_ together; the preview is drawn from live_, the committed result from points_.
 * end_stroke resets this state for both finishing and deactivation.
 */
#include <varkel_plugin_freedraw/tool.hpp>

#include <algorithm>
#include <cmath>
#include <any>
#include <cstdint>

#include <varkel_plugin_pen_element/stroke_tool.hpp>

namespace varkel_plugin_freedraw::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using components::FreedrawPreview;
using components::kFreedrawPreviewKey;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;

// A number option as a 32-bit float clamped to 0..1; none for any other value.
std::optional<float> unit_option(const Json& options, const char* key) {
  const auto it = options.find(key);
  if (it == options.end() || !it->is_number()) return std::nullopt;
  return std::clamp(it->get<float>(), 0.0f, 1.0f);
}

}  // namespace

// Smallest distance between kept points, in world units: 2 at zoom 1, and held at 0.5 for zoom 8,
// where 2 / 8 would give 0.25. The floor of 0.1 on zoom avoids dividing by zero.
float spacing(float zoom) { return std::clamp(2.0f / std::max(zoom, 0.1f), 0.5f, 5.0f); }

// Options may be partial: a missing or non-numeric number keeps its current setting. Numbers out
// of range are clamped, so a size of 0.2 becomes 1 and a thinning of 1.7 becomes 1.
void FreedrawTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  if (const auto it = options.find("size"); it != options.end() && it->is_number()) {
    style_.size = std::max(it->get<float>(), 1.0f);
  }
  const std::pair<const char*, float*> unit_settings[] = {{"thinning", &style_.thinning},
                                                          {"smoothing", &style_.smoothing},
                                                          {"streamline", &style_.streamline},
                                                          {"taperStart", &style_.taper_start},
                                                          {"taperEnd", &style_.taper_end}};
  for (const auto& [key, setting] : unit_settings) {
    if (const auto value = unit_option(options, key)) *setting = *value;
  }
  // Unlike the numbers, a colour that is present but cannot be read does not keep the old one; it
  // falls back to opaque black.
  if (const auto it = options.find("color"); it != options.end()) {
    style_.color = varkel_plugin_pen_element::stroke_tool::option_color(*it).value_or(components::FreedrawColor{0, 0, 0, 1});
  }
}

// Returns whether the point was kept, which extend uses to decide on a preview update.
bool FreedrawTool::add_point(float x, float y, float pressure) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // The spacing test starts with the third point, so even a very short stroke can get the two
  // points a preview needs.
  if (points_.size() >= 2 && std::hypot(x - points_.back().x, y - points_.back().y) < spacing(zoom_)) return false;
  // fmax and fmin ignore a NaN pressure: it reads as none.
  const StrokePoint point{x, y, std::fmin(std::fmax(pressure, 0.0f), 1.0f)};
  points_.push_back(point);
  if (live_) live_->add(point);
  return true;
}

void FreedrawTool::update_preview(varkel_core::preview::PreviewState& preview) {
  if (points_.size() < 2 || !live_) {
    clear_preview(preview);
    return;
  }
  // The sides shown are brought up to date where they are, not built again.
  FreedrawPreview shown;
  // Tells live_ whether the outline passed in already holds its earlier sides. That holds because
  // begin leaves a single point, which makes update_preview remove any preview left by a previous
  // stroke.
  bool current = false;
  if (const auto it = preview.custom.find(kFreedrawPreviewKey); it != preview.custom.end()) {
    if (auto* held = std::any_cast<FreedrawPreview>(&it->second)) {
      // This empties the stored preview, so each path below has to either set it again or remove
      // it.
      shown = std::move(*held);
      current = true;
    }
  }
  live_->update(shown.outline, current);
  const auto& o = shown.outline;
  if (o.left.size() + o.end_cap.size() + o.right.size() + o.start_cap.size() <= 2) {
    clear_preview(preview);
    return;
  }
  shown.color = style_.color;
  preview.set_custom(kFreedrawPreviewKey, std::move(shown));
}

void FreedrawTool::clear_preview(varkel_core::preview::PreviewState& preview) { preview.remove_custom(kFreedrawPreviewKey); }

void FreedrawTool::on_activate(ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void FreedrawTool::on_deactivate(ToolContext& ctx) { end_stroke(ctx.preview); }

void FreedrawTool::end_stroke(varkel_core::preview::PreviewState& preview) {
  drawing_ = false;
  points_.clear();
  live_.reset();
  clear_preview(preview);
  preview.set_cursor(CursorStyle::Default);
}

ToolResponse FreedrawTool::finish(ToolContext& ctx) {
  // The committed outline is computed whole, from every captured point.
  const auto outline = outline::generate_outline(points_, style_);
  // Has to follow generate_outline, since it clears points_. style_ is kept, so the colour can
  // still be read below.
  end_stroke(ctx.preview);
  ToolResponse response = ToolResponse::handled();
  // A stroke that yields no outline still counts as handled input, but spawns nothing.
  if (!outline) return response;
  Json points = Json::array();
  for (const auto p : *outline) points.push_back(Json::array({from_f32(p.x), from_f32(p.y)}));
  const auto& c = style_.color;
  varkel_core::tools::SpawnRequest request;
  request.components.push_back(Json{{"type", components::kFreedrawStrokeType},
                                    {"points", std::move(points)},
                                    {"color", Json{{"r", from_f32(c[0])}, {"g", from_f32(c[1])},
                                                   {"b", from_f32(c[2])}, {"a", from_f32(c[3])}}}});
  response.spawn_requests.push_back(std::move(request));
  return response;
}

ToolResponse FreedrawTool::on_input(const tool_input::RawInputEvent& event, ToolContext& ctx) {
  // Set before routing, because add_point derives its spacing from zoom_ while the event is
  // handled.
  zoom_ = ctx.input.zoom;
  return varkel_plugin_pen_element::stroke_input::route(event, ctx, *this);
}

void FreedrawTool::begin(ToolContext& ctx, varkel_core::Vec2 pointer, float pressure) {
  drawing_ = true;
  points_.clear();
  live_.emplace(outline::options_of(style_));
  (void)add_point(pointer.x, pointer.y, pressure);
  update_preview(ctx.preview);
  ctx.preview.set_cursor(CursorStyle::Crosshair);
}

void FreedrawTool::extend(ToolContext& ctx, varkel_core::Vec2 pointer, float pressure) {
  // A rejected point leaves the outline as it was, so the preview is not touched.
  if (add_point(pointer.x, pointer.y, pressure)) update_preview(ctx.preview);
}

}  // namespace varkel_plugin_freedraw::tool
