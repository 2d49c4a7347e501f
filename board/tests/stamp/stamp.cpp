/*
 * Adds one small kind to a board through a single registration call at the end. A tool turns a
 * press into an event carrying a world position, and a hit area in the view's corner yields a
 * second event. An answer handler registered under that second event's name adds its amount to a
 * tally kept as a world resource, and an upload handler turns a stored file into a position. The
 * tool and the hit area write nothing to the world; the tally changes only in the answer.
 */
#include "stamp.hpp"

#include <memory>
#include <optional>
#include <variant>

#include <varkel_editor/host/render_host.hpp>

namespace stamp {

namespace {

using varkel_base::json::Json;
namespace tools = varkel_core::tools;
namespace click_answers = varkel_editor::host::click_answers;

class StampTool final : public tools::Tool {
 public:
  std::string_view name() const override { return kTool; }
  std::string_view icon() const override { return kTool; }
  std::optional<std::string_view> shortcut() const override { return "KeyZ"; }
  tools::ToolResponse on_input(const tools::RawInputEvent& event, tools::ToolContext& ctx) override {
    // Input other than a press gets a default response and raises no event.
    if (!std::holds_alternative<tools::tool_input::PointerDown>(event)) return {};
    tools::ToolResponse response = tools::ToolResponse::handled();
    response.events.push_back({std::string(kStamped), Json{{"x", ctx.input.world_position.x}}});
    return response;
  }
};

std::optional<varkel_core::ui_event::UIEvent> corner(const varkel_core::world::VoskWorld&,
                                                     const tools::tool_input::InputState& input,
                                                     const varkel_core::preview::PreviewState&) {
  const auto at = input.screen_position;
  // Both edges belong to the square: with a side of 20, (20, 20) hits and (20.5, 3) misses.
  if (at.x < 0 || at.y < 0 || at.x > kCornerPx || at.y > kCornerPx) return std::nullopt;
  return varkel_core::ui_event::UIEvent{std::string(kCount), Json{{"by", 2}}};
}

std::expected<void, click_answers::AnswerError> count(varkel_editor::host::RenderHost& host, const Json& payload,
                                                      const click_answers::Asker&) {
  // The order matters: the key is looked up only in an object and read only once it is known to
  // exist. A refused payload leaves the tally as it was.
  if (!payload.is_object() || !payload.contains("by") || !payload["by"].is_number_integer()) {
    return std::unexpected(click_answers::AnswerError{click_answers::AnswerError::Kind::NoTarget,
                                                      std::string(kCount), "count"});
  }
  const Tally* tally = host.world.resource<Tally>();
  // The first answer finds no tally and starts from 0, so two corner presses leave 2 and then 4.
  host.world.insert_resource(Tally{(tally ? tally->count : 0) + payload["by"].get<std::int64_t>()});
  return {};
}

// A stored file is placed as a stamp where it was dropped.
std::expected<Json, varkel_core::upload_handling::AnswerRefusal> stamped(
    const varkel_core::upload_handling::StoredFile& file) {
  return Json{{"x", file.placement.x}, {"y", file.placement.y}};
}

}  // namespace

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_tool(std::make_unique<StampTool>());
  // Must use the name that corner puts in its event, or its presses would not reach this answer.
  registry.click_answers.add(kCount, count);
  registry.registrar.plugins.add_hit_area(corner);
  registry.registrar.plugins.uploads().upload_as(kTool, {"Choose a stamp", "Stamps", {"stamp"}, "files", "file",
                                                          {{"stamp", "application/x-stamp"}}, "application/octet-stream",
                                                          "The stamp is too large"});
  registry.registrar.plugins.uploads().place_with(kTool, stamped);
}

}  // namespace stamp
