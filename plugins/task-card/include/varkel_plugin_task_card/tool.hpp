#pragma once
// The task-card tool: a primary press places an untitled card centred on the pointer, selected
// and with its title being edited, and hands over to the select tool; asked through its options
// it places one in the middle of the view on its next update. Escape leaves without a card.
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_task_card::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kTaskCardTool = "task-card";

// The spawn record of a new card of that colour centred on the point.
[[nodiscard]] varkel_base::json::Json build_components(std::string_view colour, varkel_core::Vec2 centre);

class TaskCardTool final : public varkel_core::tools::Tool {
 public:
  TaskCardTool();

  [[nodiscard]] std::string_view name() const override { return kTaskCardTool; }
  [[nodiscard]] std::string_view icon() const override { return kTaskCardTool; }
  ToolResponse on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) override;
  // One card at the view's centre when a spawn was asked for.
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // "color": a text that is not blank becomes the colour of new cards, kept as given;
  // "spawn": true asks for one card on the next update. Anything else is ignored.
  void apply_options(const varkel_base::json::Json& options) override;

  [[nodiscard]] const std::string& colour() const { return colour_; }

 private:
  [[nodiscard]] ToolResponse place(varkel_core::Vec2 centre) const;

  std::string colour_;
  bool spawn_pending_ = false;
};

}  // namespace varkel_plugin_task_card::tool
