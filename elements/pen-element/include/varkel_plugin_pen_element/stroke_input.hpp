#pragma once
// The input of a drawing gesture, shared by the ink tools: a primary press begins a stroke
// (or begins again, dropping an open one), moves with the primary button held extend it, a
// primary release finishes it, and Escape or a lost pointer abandons it. Anything else is
// not the gesture's and is left unconsumed.
#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_pen_element::stroke_input {

using varkel_core::Vec2;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

// What a drawing tool does at each step; the pointer is in world units.
class StrokeInput {
 public:
  virtual ~StrokeInput() = default;
  [[nodiscard]] virtual bool drawing() const = 0;
  virtual void begin(ToolContext& ctx, Vec2 pointer, float pressure) = 0;
  virtual void extend(ToolContext& ctx, Vec2 pointer, float pressure) = 0;
  [[nodiscard]] virtual ToolResponse finish(ToolContext& ctx) = 0;
  virtual void abandon(ToolContext& ctx) = 0;
};

[[nodiscard]] ToolResponse route(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx, StrokeInput& tool);

}  // namespace varkel_plugin_pen_element::stroke_input
