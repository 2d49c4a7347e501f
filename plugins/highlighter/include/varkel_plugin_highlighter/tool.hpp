#pragma once
// The highlighter tool "highlighter" (key H): wide yellow ink at 0.4 opacity by default,
// simplified without smoothing first, previewed in the slot "highlighter_stroke_preview".
#include <span>
#include <string_view>
#include <vector>

#include <varkel_plugin_pen_element/stroke_tool.hpp>

namespace varkel_plugin_highlighter::tool {

using varkel_plugin_pen_element::components::Vec2;

inline constexpr std::string_view kHighlighterPreviewKey = "highlighter_stroke_preview";

extern const varkel_plugin_pen_element::stroke_tool::StrokeToolKind kHighlighterToolKind;

// The preview's stable prefix: four points as they are, more simplified first; then smoothed
// with the tail-hook fix.
[[nodiscard]] std::vector<Vec2> prefix_points(std::span<const Vec2> raw, float zoom);

class HighlighterTool final : public varkel_plugin_pen_element::stroke_tool::StrokeTool {
 public:
  explicit HighlighterTool(const varkel_base::clock::Clock& clock) : StrokeTool(kHighlighterToolKind, clock) {}
};

}  // namespace varkel_plugin_highlighter::tool
