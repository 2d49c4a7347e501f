/*
 * Answers clicks on a mind-map node's controls. Each action gets a handler from control, which
 * turns the clicked node's wire id into a local entity, asks actions::click_commands for the world
 * commands and sends them through the host as a tool response. The layout then runs again, and a
 * node spawned on the way is selected and opened for interactive editing.
 */
#include <varkel_plugin_mind_map/answers.hpp>

#include <optional>
#include <string>
#include <variant>

#include <varkel_plugin_mind_map/actions.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/host/selection_state.hpp>

namespace varkel_plugin_mind_map::answers {

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_editor::host::RenderHost;
namespace click_answers = varkel_editor::host::click_answers;

// A spawn goes in as a tool's answer so that other users get its synced id.
click_answers::Answer control(std::string_view action) {
  // The handler keeps a view of the action name, not a copy, so the text behind it must outlive
  // the registration.
  return [action](RenderHost& host, const Json& payload,
                  const click_answers::Asker&) -> std::expected<void, click_answers::AnswerError> {
    const auto refused = std::unexpected(click_answers::AnswerError{click_answers::AnswerError::Kind::NoTarget,
                                                                    std::string(action), "mind-map node"});
    if (!payload.is_object() || !payload.contains("node_id") || !payload["node_id"].is_number_unsigned()) return refused;
    const auto node =
        varkel_editor::host::id_translation::local_of_wire(host.world, payload["node_id"].get<std::uint64_t>());
    if (!node || host.world.get<components::MindMapNode>(*node) == nullptr) return refused;
    // A missing side, or a text that names none, leaves this empty instead of refusing the click.
    std::optional<components::Side> side;
    if (const auto found = payload.find("side"); found != payload.end() && found->is_string()) {
      side = components::side_from_str(found->get<std::string>());
    }

    varkel_core::tools::ToolResponse response;
    response.commands = actions::click_commands(host.world, action, *node, side);
    // An action with nothing to do counts as success and skips the layout and the render.
    if (response.commands.empty()) return {};
    std::optional<EntityId> spawned;
    for (const auto& command : response.commands) {
      // With several spawns in the list, the last one gets the selection.
      if (std::holds_alternative<varkel_core::world_command::Spawn>(command.value)) spawned = command.entity();
    }
    host.handle_tool_response(std::move(response));
    layout::run_layout(host.world);
    // The response must have been applied and the layout run before this, so that the new entity
    // can be looked up and opened at its laid-out place.
    if (spawned && host.world.get<components::MindMapNode>(*spawned) != nullptr) {
      namespace selection_state = varkel_editor::host::selection_state;
      selection_state::exit_interactive_all(host);
      selection_state::select_entity(host, *spawned);
      host.preview().push_interactive(*spawned);
      host.bounds_providers->enter_interactive(host.world, *spawned, std::nullopt);
      host.preview().dirty = true;
      host.emit_selection_event_for_current("interactive_changed");
    }
    host.request_render();
    return {};
  };
}

}  // namespace

void register_into(click_answers::ClickAnswers& answers) {
  for (const std::string_view action : {actions::kind::kMindmapAddChild, actions::kind::kMindmapAddSibling,
                                        actions::kind::kMindmapAddBranch, actions::kind::kMindmapToggleCollapse}) {
    answers.add(action, control(action));
  }
}

}  // namespace varkel_plugin_mind_map::answers
