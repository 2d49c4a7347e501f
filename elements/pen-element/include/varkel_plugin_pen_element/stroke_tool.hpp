#pragma once
// What the pen and the highlighter tools share: while the primary button is held they capture
// pointer positions in world units, show the stroke live in a preview slot, and on release ask
// for one new element holding the finished stroke's record. The kinds differ in their
// defaults, their point pipelines and their preview type, named in StrokeToolKind.
#include <any>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_pen_element/components.hpp>
#include <varkel_plugin_pen_element/live_stroke.hpp>
#include <varkel_plugin_pen_element/stroke_input.hpp>

namespace varkel_plugin_pen_element::stroke_tool {

using components::Stroke;
using components::StrokeColor;
using components::Vec2;
using varkel_core::preview::PreviewState;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

// Points of a finished stroke, or of the live preview's prefix, from raw points.
using BuildPoints = std::vector<Vec2> (*)(std::span<const Vec2> raw, float zoom);

struct StrokeToolKind {
  std::string_view name;
  std::string_view shortcut;
  std::string_view record_type;
  std::string_view preview_key;
  StrokeColor color;  // the initial colour, and the one an unreadable colour option sets
  float thickness = 1.0f;
  float opacity = 1.0f;
  BuildPoints final_points = nullptr;
  BuildPoints prefix_points = nullptr;
  // The stroke shown in the preview slot, moved out of it (none when absent or of another
  // type), and a stroke stored into it as the kind's preview type.
  std::optional<Stroke> (*take_preview)(PreviewState& preview) = nullptr;
  void (*put_preview)(PreviewState& preview, Stroke stroke) = nullptr;
};

// take_preview and put_preview of a preview type P (a Stroke by another name) in slot Key.
template <class P, const std::string_view& Key>
std::optional<Stroke> take_preview_of(PreviewState& preview) {
  const auto it = preview.custom.find(Key);
  if (it == preview.custom.end()) return std::nullopt;
  P* held = std::any_cast<P>(&it->second);
  if (held == nullptr) return std::nullopt;
  return Stroke(std::move(*held));
}
template <class P, const std::string_view& Key>
void put_preview_of(PreviewState& preview, Stroke stroke) {
  preview.set_custom(Key, P{std::move(stroke)});
}

// Captured points lie at least this far apart: 2.5 screen pixels within [0.4, 6] world units.
[[nodiscard]] float spacing(float zoom);

// The colour of a "color" option: a string of leading "#"s and an unsigned 32-bit hex number
// (an optional "+"), red in bits 16-23, or an object of "r", "g", "b", "a" numbers; none
// for anything else.
[[nodiscard]] std::optional<StrokeColor> option_color(const varkel_base::json::Json& value);

class StrokeTool : public varkel_core::tools::Tool, private stroke_input::StrokeInput {
 public:
  // The clock must outlive the tool: it times the preview's prefix refreshes.
  StrokeTool(const StrokeToolKind& kind, const varkel_base::clock::Clock& clock);

  [[nodiscard]] std::string_view name() const override { return kind_.name; }
  [[nodiscard]] std::optional<std::string_view> shortcut() const override { return kind_.shortcut; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "thickness" (at least 1), "opacity" (clamped to 0..1) and "color" (option_color, else
  // the kind's colour); a missing key, or a number of the wrong kind, changes nothing.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] const StrokeColor& color() const { return color_; }
  [[nodiscard]] float thickness() const { return thickness_; }
  [[nodiscard]] float opacity() const { return opacity_; }
  [[nodiscard]] bool drawing() const override { return drawing_; }
  [[nodiscard]] std::span<const Vec2> raw_points() const { return raw_points_; }
  [[nodiscard]] const live_stroke::LiveStroke& live() const { return live_; }

 private:
  void begin(ToolContext& ctx, Vec2 pointer, float pressure) override;
  void extend(ToolContext& ctx, Vec2 pointer, float pressure) override;
  [[nodiscard]] ToolResponse finish(ToolContext& ctx) override;
  void abandon(ToolContext& ctx) override { end_stroke(ctx.preview); }
  // Whether the point was captured: finite, and the first two or apart from the last.
  bool add_point(Vec2 point);
  void update_live_stroke(PreviewState& preview);
  // The stroke ends without a record: preview gone, cursor back, points dropped.
  void end_stroke(PreviewState& preview);
  [[nodiscard]] StrokeColor shown_color() const;

  const StrokeToolKind& kind_;
  const varkel_base::clock::Clock& clock_;
  std::vector<Vec2> raw_points_;
  live_stroke::LiveStroke live_;
  StrokeColor color_;
  float thickness_;
  float opacity_;
  float zoom_ = 1.0f;
  bool drawing_ = false;
};

}  // namespace varkel_plugin_pen_element::stroke_tool
