#pragma once
// The text tool "text": a click places a box 200 wide whose height follows its text, a drag
// over more than 20 board units both ways places a box filling the dragged rectangle (shown
// as an outline while dragging). The new box is selected and edited at once, and the
// selection tool takes over again; Escape leaves the tool without a box.
#include <array>
#include <optional>
#include <string_view>

#include <varkel_core/tools/tool.hpp>

namespace varkel_plugin_text::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kTextTool = "text";
inline constexpr float kDragThreshold = 20.0f;
inline constexpr float kClickBoxWidth = 200.0f;

class TextTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kTextTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  [[nodiscard]] std::optional<std::string_view> shortcut() const override { return "KeyT"; }

 private:
  void update_preview(ToolContext& ctx) const;
  [[nodiscard]] varkel_base::json::Json record(ToolContext& ctx) const;

  std::array<float, 2> drag_start_{0.0f, 0.0f};
  std::array<float, 2> drag_current_{0.0f, 0.0f};
  std::array<float, 4> outline_color_{0.12f, 0.47f, 0.92f, 1.0f};
  float outline_width_ = 2.0f;
  bool dragging_ = false;
};

}  // namespace varkel_plugin_text::tool
