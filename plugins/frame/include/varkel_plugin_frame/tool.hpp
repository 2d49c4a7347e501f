#pragma once
// The frame tool "frame": a primary drag of more than 10 × 10 board units asks for a frame over
// the dragged box; with a size preset chosen, a click (or the next frame, when the toolbar asks
// to place it) asks for a frame of that size centred there, after a ghost that follows the
// pointer. Every frame it makes is titled "Frame N", N counting the frames this tool made.
#include <cstdint>
#include <optional>
#include <string_view>

#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_frame/components.hpp>

namespace varkel_plugin_frame::tool {

using varkel_core::Vec2;
using varkel_core::preview::PreviewState;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kFrameTool = "frame";
// A drag must exceed this along both axes to make a frame.
inline constexpr float kMinDrag = 10.0f;

class FrameTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kFrameTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  // Places a preset the toolbar asked to spawn, at the centre of the view.
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  [[nodiscard]] std::optional<std::string_view> shortcut() const override { return "KeyF"; }
  // "size" (a preset with its orientation; "custom" or an unknown name clears it), "spawn",
  // "focus", then "orientation"; anything absent or of another type changes nothing.
  void apply_options(const varkel_base::json::Json& options) override;

  // The waiting preset's frame centred on (x, y), selected; the tool is then reset.
  ToolResponse create_preset_frame(PreviewState& preview, float x, float y);
  void update_preview(PreviewState& preview) const;

 private:
  [[nodiscard]] std::string next_title();

  Vec2 drag_start_;
  Vec2 drag_current_;
  std::uint32_t counter_ = 1;
  std::optional<components::FrameSize> preset_;
  bool dragging_ = false;
  bool landscape_ = false;
  bool spawn_requested_ = false;
  bool focus_requested_ = false;
};

}  // namespace varkel_plugin_frame::tool
