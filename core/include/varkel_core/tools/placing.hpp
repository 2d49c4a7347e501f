#pragma once
// What every tool that places one element shares: a primary press places it at the pointer,
// Escape hands the board back to the select tool, and a placement selects the new element
// and hands back to select as well.
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/tools/tool_input.hpp>

namespace varkel_core::tools::placing {

inline constexpr std::uint16_t kPrimaryButton = 0;

// A consumed answer that switches to the select tool.
[[nodiscard]] ToolResponse back_to_select();
// A consumed answer spawning the records as one element, selected (and put into in-place
// editing when asked), then switching to the select tool.
[[nodiscard]] ToolResponse place(std::vector<varkel_base::json::Json> records, bool enter_interactive = false);

// A placing tool's input: a primary press answers `at_pointer(world position)`, Escape
// switches to select, anything else is not the tool's.
template <class AtPointer>
[[nodiscard]] ToolResponse on_input(const tool_input::RawInputEvent& event, const ToolContext& ctx,
                                    AtPointer&& at_pointer) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    if (down->button != kPrimaryButton) return {};
    return std::forward<AtPointer>(at_pointer)(ctx.input.world_position);
  }
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    return back_to_select();
  }
  return {};
}

// A tool that places one element and opens it for typing: a primary press places it centred on
// the pointer, selected and in in-place editing, and hands over to the select tool; "spawn":
// true in its options places one in the middle of the view on its next update. Escape leaves
// without an element; the cursor is a crosshair while the tool is active.
class PlaceAndEditTool : public Tool {
 public:
  ToolResponse on_input(const RawInputEvent& event, ToolContext& ctx) override;
  ToolResponse update(ToolContext& ctx) override;
  void on_activate(ToolContext& ctx) override;
  void on_deactivate(ToolContext& ctx) override;
  // The element's own options first, then "spawn".
  void apply_options(const varkel_base::json::Json& options) override;

 protected:
  // The spawn records of a new element centred on the point.
  [[nodiscard]] virtual std::vector<varkel_base::json::Json> records(Vec2 centre) const = 0;
  // The element's own options, from an object.
  virtual void apply_own_options(const varkel_base::json::Json& /*options*/) {}

 private:
  [[nodiscard]] ToolResponse place(Vec2 centre) const;

  bool spawn_pending_ = false;
};

}  // namespace varkel_core::tools::placing
