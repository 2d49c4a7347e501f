#pragma once
// The laser pointer: while the button is held the pointer leaves a fading trail in the
// world's laser trails, and every point goes to the other participants as a preview. It
// changes nothing in the document.
#include <array>
#include <optional>
#include <string_view>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>

namespace varkel_editor::tools::laser {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

// The local user's trail among the trails of every user.
inline constexpr std::string_view kLocalTrail = "local";
// How soon a tool with a live trail wants its next update.
inline constexpr double kRedrawAfterMs = 16.0;

class LaserTool final : public varkel_core::tools::Tool {
 public:
  // The clock must outlive the tool: trail points are stamped with it.
  explicit LaserTool(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view name() const override;
  [[nodiscard]] std::string_view icon() const override;
  [[nodiscard]] std::optional<std::string_view> shortcut() const override;
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  // Prunes the trails and asks for redraws while any point is still alive.
  ToolResponse update(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "color": three numbers, 0..1 each, or 0..255 when any is above 1; anything else is ignored.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] static ToolResponse tick(bool consumed, bool active);
  // Appends the pointer's world position to the local trail.
  void push_local_point(ToolContext& ctx);
  // A handled input that sends the point (x, y) to the others.
  [[nodiscard]] ToolResponse draw_response(float x, float y) const;

  [[nodiscard]] const std::array<float, 3>& color() const { return color_; }
  [[nodiscard]] bool drawing() const { return drawing_; }

 private:
  [[nodiscard]] bool trails_active(const ToolContext& ctx, double now_ms) const;

  const varkel_base::clock::Clock& clock_;
  std::array<float, 3> color_{0.94f, 0.27f, 0.27f};
  bool drawing_ = false;
};

}  // namespace varkel_editor::tools::laser
