#pragma once
// The layout tool "layout": a primary drag of more than 10 × 10 board units asks for an empty
// auto-layout container over the dragged box; a click or a thinner drag asks for one of
// 480 × 320 centred on the press. The host then selects it and returns to the select tool.
#include <optional>
#include <string_view>

#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_layout::tool {

using varkel_core::Vec2;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kLayoutTool = "layout";

// The five records of a new container centred on (x, y), selected once spawned.
[[nodiscard]] ToolResponse spawn_layout(float x, float y, float width, float height);

class LayoutTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kLayoutTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // Shared with the laser, which the key activates; the toolbar shows it as this tool's hint.
  [[nodiscard]] std::optional<std::string_view> shortcut() const override { return "KeyL"; }

 private:
  void update_preview(varkel_core::preview::PreviewState& preview) const;

  Vec2 start_;
  Vec2 current_;
  bool dragging_ = false;
};

}  // namespace varkel_plugin_layout::tool
