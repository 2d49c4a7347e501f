#pragma once
// The flip-card tool: a primary press places a card centred on the pointer, selected and with
// its front being typed, and hands over to the select tool; asked through its options it places
// one in the middle of the view on its next update. Escape leaves without a card.
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/placing.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_flip_card::tool {

using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

inline constexpr std::string_view kFlipCardTool = "flip-card";

// The spawn record of a new card centred on the point.
[[nodiscard]] varkel_base::json::Json build_components(bool horizontal, varkel_core::Vec2 centre);

class FlipCardTool final : public varkel_core::tools::placing::PlaceAndEditTool {
 public:
  [[nodiscard]] std::string_view name() const override { return kFlipCardTool; }
  [[nodiscard]] std::string_view icon() const override { return kFlipCardTool; }

  [[nodiscard]] bool horizontal() const { return horizontal_; }

 private:
  // The host opens the new card's front for typing at once.
  [[nodiscard]] std::vector<varkel_base::json::Json> records(varkel_core::Vec2 centre) const override;
  // "orientation": a string, horizontal for exactly "horizontal".
  void apply_own_options(const varkel_base::json::Json& options) override;

  bool horizontal_ = false;
};

}  // namespace varkel_plugin_flip_card::tool
