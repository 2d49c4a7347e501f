/*
 * Makes the JSON record for a new task card, centred on the given point and in the tool's current
 * colour, which apply_own_options can change between calls to records.
 */
#include <varkel_plugin_task_card/tool.hpp>

#include <string>

#include <varkel_plugin_task_card/components.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card::tool {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;

}  // namespace

// x and y are the card's centre, not a corner. The height is a starting value that height_step
// adjusts to the title.
Json build_components(std::string_view colour, varkel_core::Vec2 centre) {
  return Json{{"type", components::kTaskCardType},
              {"title", ""},
              {"color", colour},
              {"width", 340},
              {"height", 168},
              {"x", from_f32(centre.x)},
              {"y", from_f32(centre.y)},
              {"zIndex", 1}};
}

TaskCardTool::TaskCardTool() : colour_(components::default_color()) {}

std::vector<Json> TaskCardTool::records(varkel_core::Vec2 centre) const { return {build_components(colour_, centre)}; }

void TaskCardTool::apply_own_options(const Json& options) {
  // A missing, non-string or blank colour keeps the current one.
  if (const auto colour = options.find("color"); colour != options.end() && colour->is_string() &&
                                                 !text_rules::blank(colour->get_ref<const std::string&>())) {
    colour_ = colour->get<std::string>();
  }
}

}  // namespace varkel_plugin_task_card::tool
