#pragma once
// The flip-card tool: a primary press places a card centred on the pointer, selected and with
// its front being typed, and hands over to the select tool; asked through its options it places
// one in the middle of the view on its next update. Escape leaves without a card.
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_flip_card::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kFlipCardTool = "flip-card";

// The spawn record of a new card centred on the point.
[[nodiscard]] varkel_base::json::Json build_components(bool horizontal, varkel_core::Vec2 centre);

class FlipCardTool final : public varkel_core::tools::Tool {
 public:
  [[nodiscard]] std::string_view name() const override { return kFlipCardTool; }
  [[nodiscard]] std::string_view icon() const override { return kFlipCardTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  // One card at the view's centre when a spawn was asked for.
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "orientation": a string, horizontal for exactly "horizontal"; "spawn": true asks for one
  // card on the next update.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] bool horizontal() const { return horizontal_; }

 private:
  [[nodiscard]] ToolResponse place(varkel_core::Vec2 centre) const;

  bool horizontal_ = false;
  bool spawn_requested_ = false;
};

}  // namespace varkel_plugin_flip_card::tool
