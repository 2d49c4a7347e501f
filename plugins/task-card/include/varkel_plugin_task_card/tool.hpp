#pragma once
// The task-card tool: a primary press places an untitled card centred on the pointer, selected
// and with its title being edited, and hands over to the select tool; asked through its options
// it places one in the middle of the view on its next update. Escape leaves without a card.
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/placing.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_task_card::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kTaskCardTool = "task-card";

// The spawn record of a new card of that colour centred on the point.
[[nodiscard]] varkel_base::json::Json build_components(std::string_view colour, varkel_core::Vec2 centre);

class TaskCardTool final : public varkel_core::tools::placing::PlaceAndEditTool {
 public:
  TaskCardTool();

  [[nodiscard]] std::string_view name() const override { return kTaskCardTool; }
  [[nodiscard]] std::string_view icon() const override { return kTaskCardTool; }

  [[nodiscard]] const std::string& colour() const { return colour_; }

 private:
  // An untitled card; the host enters its title editing at once.
  [[nodiscard]] std::vector<varkel_base::json::Json> records(varkel_core::Vec2 centre) const override;
  // "color": a text that is not blank becomes the colour of new cards, kept as given.
  void apply_own_options(const varkel_base::json::Json& options) override;

  std::string colour_;
};

}  // namespace varkel_plugin_task_card::tool
