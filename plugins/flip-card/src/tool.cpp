/*
 * Holds the flip card tool's orientation and builds the JSON record of a new card from it. Options
 * only set horizontal_; records() reads it on each call, so a change affects later cards and
 * leaves earlier records alone.
 */
#include <varkel_plugin_flip_card/tool.hpp>

#include <string>

#include <varkel_plugin_flip_card/components.hpp>

namespace varkel_plugin_flip_card::tool {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;

}  // namespace

Json build_components(bool horizontal, varkel_core::Vec2 centre) {
  return Json{{"type", components::kFlipCardType},
              {"x", from_f32(centre.x)},
              {"y", from_f32(centre.y)},
              {"width", horizontal ? 440 : 300},
              {"height", horizontal ? 300 : 420},
              {"orientation", horizontal ? "horizontal" : "vertical"},
              {"front", {{"text", ""}}},
              {"back", {{"text", ""}}},
              {"zIndex", 1}};
}

std::vector<Json> FlipCardTool::records(varkel_core::Vec2 centre) const {
  return {build_components(horizontal_, centre)};
}

void FlipCardTool::apply_own_options(const Json& options) {
  // Without a string here the earlier choice stands, while a string other than "horizontal"
  // selects vertical.
  if (const auto orientation = options.find("orientation"); orientation != options.end() && orientation->is_string()) {
    horizontal_ = orientation->get_ref<const std::string&>() == "horizontal";
  }
}

}  // namespace varkel_plugin_flip_card::tool
