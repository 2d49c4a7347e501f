#pragma once
// The host's edit side: what a tool answered, a list of commands from the application or
// an in-place change of one entity becomes changes of the world and undoable history
// actions, queued as "world_commit" events; each commit is completed with document
// mutations and wire ids as it is queued, and the queue is delivered with one undo entry
// per flush.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_editor/host/event_hub.hpp>
#include <varkel_editor/host/history_action.hpp>
#include <varkel_editor/host/host_event.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/selection_reporter.hpp>

namespace varkel_editor::host::commits {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_core::tools::ToolResponse;
using varkel_core::ui_event::UIEvent;
using varkel_core::world::VoskWorld;
using varkel_core::world_command::WorldCommand;
using history_action::HistoryAction;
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
[[nodiscard]] std::optional<HistoryAction> build_commit_action_for_command(VoskWorld& world,
                                                                           const ComponentRegistry& registry,
                                                                           const WorldCommand& command);

// The commands turning one optional record into another, appended to forward and inverse.
void append_component_delta_commands(std::vector<WorldCommand>& forward, std::vector<WorldCommand>& inverse,
                                     EntityId entity, const std::optional<Json>& before,
                                     const std::optional<Json>& after);

// The action of an entity whose records changed from `before` to `after`, with its
// document mutations; none when nothing changed.
[[nodiscard]] std::optional<HistoryAction> build_component_diff_action(const ComponentRegistry& registry,
                                                                       EntityId entity, const ComponentSet& before,
                                                                       const ComponentSet& after);

// Records by their "type"; records without a string type are dropped, later ones win.
[[nodiscard]] ComponentSet components_by_type(std::span<const Json> records);

// What the host does once a tool's answer is applied.
struct ResponseOutcome {
  // The box the camera is to show.
  std::optional<varkel_core::components::BoundingBox> focus;
  // The answer changed the world or the preview.
  bool render = false;
};

class CommitPipeline {
 public:
  // Everything given must outlive the pipeline; the registry may be null, and the edits
  // that need it are then skipped. The clock's reading names this client's events.
  CommitPipeline(VoskWorld& world, const ComponentRegistry* registry,
                 const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
                 const varkel_core::plugin_registry::RenderPluginRegistry& descriptors,
                 varkel_core::tools::ToolManager& tools, varkel_core::tools::tool_input::InputState& input,
                 selection_reporter::SelectionReporter& selection, const varkel_base::clock::Clock& clock);
  CommitPipeline(const CommitPipeline&) = delete;
  CommitPipeline& operator=(const CommitPipeline&) = delete;

  // Applies a tool's answer: tool switch, commands, spawn requests, groups, the new
  // selection, the tool's events and the commit.
  ResponseOutcome handle_tool_response(ToolResponse response);
  // Adds each action's document mutations and names entities by wire id.
  void complete_world_commit(host_event::WorldCommit& commit);
  // Queues a commit whose entities are named by wire id already (a history replay): only
  // the mutations of actions without them are added.
  void emit_replayed_commit(std::vector<HistoryAction> actions);

  // Queues an event: a selection completed for the application, a commit with its
  // mutations and wire ids.
  void emit(host_event::HostEvent event);
  // The application's edits as one commit, then a "selection_update" of the selection.
  void apply_world_commands(std::span<const WorldCommand> commands);
  // The entity's sync records by type; empty without a registry.
  [[nodiscard]] ComponentSet snapshot_entity(EntityId entity) const;
  // Commits the difference between a snapshot taken earlier and the entity's present records.
  void commit_entity_change(EntityId entity, const ComponentSet& snapshot);
  // Delivers the queue to the callback, recording the merged commit as one undo entry
  // unless `replaying`.
  void flush(const event_hub::EventCallback& callback);

  id_translation::WireIds wire_ids;
  event_hub::EventHub event_hub;
  event_hub::History history;
  bool replaying = false;

 private:
  struct AppliedCommands;
  struct SpawnedRequests;
  using Selection = std::vector<std::pair<EntityId, bool>>;

  AppliedCommands apply_commands(std::span<const WorldCommand> commands, bool give_wire_ids);
  SpawnedRequests spawn_requests(std::span<const varkel_core::tools::SpawnRequest> requests,
                                 std::vector<HistoryAction>& actions);
  void create_group(const std::vector<EntityId>& members, std::vector<HistoryAction>& actions,
                    Selection& selection);
  void apply_new_selection(const Selection& selection);
  void refresh_spawn_records(std::vector<HistoryAction>& actions);
  void prune_group_lists_into(std::optional<HistoryAction>& action);
  void remove_despawned_from_selection();
  void emit_commit(std::vector<HistoryAction> actions);

  VoskWorld& world_;
  const ComponentRegistry* registry_;
  const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds_;
  const varkel_core::plugin_registry::RenderPluginRegistry& descriptors_;
  varkel_core::tools::ToolManager& tools_;
  varkel_core::tools::tool_input::InputState& input_;
  selection_reporter::SelectionReporter& selection_;
};

}  // namespace varkel_editor::host::commits
