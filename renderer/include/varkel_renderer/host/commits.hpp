#pragma once
// The host's edit side: what a tool answered, a list of commands from the application or
// an in-place change of one entity becomes changes of the world and undoable history
// actions {"forward": [...], "inverse": [...]}, emitted as "world_commit" events; each
// commit is completed with document mutations and wire ids as it is queued.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_renderer/host/render_host.hpp>
#include <varkel_renderer/host/tool_responses.hpp>

namespace varkel_renderer::host::commits {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolResponse;
using varkel_core::world::VoskWorld;
using varkel_core::world_command::WorldCommand;
// Component type -> the entity's sync record of it.
using ComponentSet = varkel_core::yrs_map::mutation::ComponentSet;

// The record type of the paste's follow pseudo-record; never spawned.
inline constexpr std::string_view kPasteFollowerType = "__paste.follower";

// One above the highest z of the normal layer, 0 without any; saturates at the 32-bit limit.
[[nodiscard]] std::int32_t next_z_bias(VoskWorld& world);

// A copy with "zIndex" = z in every record whose factory declares an element kind and
// accepts the injection.
[[nodiscard]] std::vector<Json> inject_z_index(std::span<const Json> records, std::int32_t z,
                                               const ComponentRegistry& registry);

// The action of one command, from the world before it runs; none when it records nothing.
[[nodiscard]] std::optional<Json> build_commit_action_for_command(VoskWorld& world,
                                                                  const ComponentRegistry& registry,
                                                                  const WorldCommand& command);

// The commands turning one optional record into another, appended to forward and inverse.
void append_component_delta_commands(std::vector<Json>& forward, std::vector<Json>& inverse, EntityId entity,
                                     const std::optional<Json>& before, const std::optional<Json>& after);

// The action of an entity whose records changed from `before` to `after`, with its
// document mutations; none when nothing changed.
[[nodiscard]] std::optional<Json> build_component_diff_action(const ComponentRegistry& registry, EntityId entity,
                                                              const ComponentSet& before, const ComponentSet& after);

// Records by their "type"; records without a string type are dropped, later ones win.
[[nodiscard]] ComponentSet components_by_type(std::span<const Json> records);

// The entity's sync records by type.
[[nodiscard]] ComponentSet snapshot_entity(RenderHost& host, EntityId entity);

// Commits the difference between a snapshot taken earlier and the entity's present records.
void commit_entity_change(RenderHost& host, EntityId entity, const ComponentSet& snapshot);

// The application's edits as one commit, then a "selection_update" of the selection.
void apply_world_commands_with_commit(RenderHost& host, std::span<const WorldCommand> commands);

// Applies a tool's answer: tool switch, commands, spawn requests, groups, the new
// selection, the tool's events, the commit, focus and render request.
void handle_tool_response(RenderHost& host, ToolResponse response);

// Adds each action's document mutations and names entities by wire id.
void complete_world_commit(RenderHost& host, Json& payload);

class HostToolResponses final : public tool_responses::ToolResponseHandler {
 public:
  void handle_tool_response(RenderHost& host, ToolResponse response) override;
  void complete_world_commit(RenderHost& host, Json& payload) override;
};

}  // namespace varkel_renderer::host::commits
