#pragma once
// The freedraw tool "freedraw": while the primary button is held it captures pointer positions
// with their pressure and shows the stroke's outline in the slot "freedraw.preview"; on release
// it asks for one new element holding the outline computed whole.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_freedraw/components.hpp>
#include <varkel_plugin_freedraw/outline.hpp>
#include <varkel_plugin_pen_element/stroke_input.hpp>

namespace varkel_plugin_freedraw::tool {

using components::FreedrawStrokeStyle;
using components::StrokePoint;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kFreedrawTool = "freedraw";

// Captured points lie at least this far apart: 2 screen pixels within [0.5, 5] world units.
[[nodiscard]] float spacing(float zoom);

class FreedrawTool final : public varkel_core::tools::Tool, private varkel_plugin_pen_element::stroke_input::StrokeInput {
 public:
  [[nodiscard]] std::string_view name() const override { return kFreedrawTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "size" (at least 1), "thinning", "smoothing", "streamline", "taperStart", "taperEnd" (each
  // clamped to 0..1) and "color" (a hex string or an object, else black).
  void apply_options(const varkel_base::json::Json& options) override;

  // Whether the point was captured: finite, and the first two or apart from the last.
  bool add_point(float x, float y, float pressure);
  void update_preview(varkel_core::preview::PreviewState& preview);
  static void clear_preview(varkel_core::preview::PreviewState& preview);

  [[nodiscard]] const FreedrawStrokeStyle& style() const { return style_; }
  [[nodiscard]] std::span<const StrokePoint> points() const { return points_; }
  [[nodiscard]] bool drawing() const override { return drawing_; }

 private:
  void begin(ToolContext& ctx, varkel_core::Vec2 pointer, float pressure) override;
  void extend(ToolContext& ctx, varkel_core::Vec2 pointer, float pressure) override;
  [[nodiscard]] ToolResponse finish(ToolContext& ctx) override;
  void abandon(ToolContext& ctx) override { end_stroke(ctx.preview); }
  void end_stroke(varkel_core::preview::PreviewState& preview);

  FreedrawStrokeStyle style_;
  std::vector<StrokePoint> points_;
  // The preview's outline, kept up to date point by point.
  std::optional<outline::OutlineBuilder> live_;
  float zoom_ = 1.0f;
  bool drawing_ = false;
};

}  // namespace varkel_plugin_freedraw::tool
