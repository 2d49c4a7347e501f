#pragma once
// The pen tool "pen" (key P): black ink 5 units thick by default, smoothed before it is
// simplified, previewed in the slot "pen_stroke_preview".
#include <string_view>

#include <varkel_plugin_pen_element/stroke_tool.hpp>

namespace varkel_plugin_pen::tool {

inline constexpr std::string_view kPenPreviewKey = varkel_plugin_pen_element::components::kPenStrokePreviewKey;

extern const varkel_plugin_pen_element::stroke_tool::StrokeToolKind kPenToolKind;

class PenTool final : public varkel_plugin_pen_element::stroke_tool::StrokeTool {
 public:
  explicit PenTool(const varkel_base::clock::Clock& clock) : StrokeTool(kPenToolKind, clock) {}
};

}  // namespace varkel_plugin_pen::tool
