/*
 * Turns edits into undoable actions and sends them out as commits. Commands and spawn requests are
 * applied to the world while a forward and an inverse command list is built for each, and the
 * lists are gathered into one commit. Every commit passed to emit is completed there: document
 * mutations are derived and local entity ids are translated to wire ids before the event enters
 * the hub. Replayed commits already carry wire ids and take their own way past that translation.
 * Inverses must be read before the world changes, which sets the order of most steps here.
 */
#include <varkel_editor/host/commits.hpp>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/selection_frame.hpp>

namespace varkel_editor::host::commits {

namespace world_command = varkel_core::world_command;
namespace components = varkel_core::components;
using varkel_core::component_registry::record_type;
using varkel_core::entity::SyncedId;

namespace {

const std::string kLogTarget = "varkel_editor::host::commits";

// Stops at the largest value, since signed overflow is undefined. Entities spawned beyond that
// point share the same z.
std::int32_t saturating_next(std::int32_t z) { return z == std::numeric_limits<std::int32_t>::max() ? z : z + 1; }

WorldCommand despawn_command(EntityId entity) { return {world_command::Despawn{entity}}; }

// The mutations stay unset, which is what lets derive_ops fill them in from the forward commands.
HistoryAction action(std::vector<WorldCommand> forward, std::vector<WorldCommand> inverse) {
  return HistoryAction{std::move(forward), std::move(inverse), std::nullopt, std::nullopt};
}

// The command giving the entity back its present record of a type, or taking away a
// record it does not have yet.
WorldCommand restore_command(const VoskWorld& world, const ComponentRegistry& registry, EntityId entity,
                             std::string_view type) {
  if (auto current = registry.component_value_for_sync(world, entity, type)) {
    return {world_command::AddComponent{entity, std::move(*current)}};
  }
  return {world_command::RemoveComponent{entity, std::string(type)}};
}

}  // namespace

// The commands of one commit applied in order, each with the action built for it before
// anything ran. A command that fails leaves no action: the commit would describe an edit
// that did not happen.
struct CommitPipeline::AppliedCommands {
  std::vector<HistoryAction> actions;
  // Tells the caller to run remove_despawned_from_selection, as the selection may still name
  // entities that are gone.
  bool had_despawn = false;
};

struct CommitPipeline::SpawnedRequests {
  // Runs parallel to the requests, with an empty slot for a failed spawn, because spawn_groups
  // names its members by request index.
  std::vector<std::optional<EntityId>> results;
  // Pairs each entity with whether it is to be entered for editing.
  Selection selection;
};

// The registry may be null: snapshots are then empty, and a tool response has its edits left out.
// The clock is read once, for the client id of the event hub.
CommitPipeline::CommitPipeline(VoskWorld& world, const ComponentRegistry* registry,
                               const varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds,
                               const varkel_core::plugin_registry::RenderPluginRegistry& descriptors,
                               varkel_core::tools::ToolManager& tools,
                               varkel_core::tools::tool_input::InputState& input,
                               selection_reporter::SelectionReporter& selection,
                               const varkel_base::clock::Clock& clock)
    : wire_ids(world),
      event_hub(event_hub::client_id_at(clock.now_ms())),
      world_(world),
      registry_(registry),
      bounds_(bounds),
      descriptors_(descriptors),
      tools_(tools),
      input_(input),
      selection_(selection) {}

// Going through emit is what gets the actions completed before they are queued.
void CommitPipeline::emit_commit(std::vector<HistoryAction> actions) { emit({host_event::WorldCommit{std::move(actions)}}); }

// Dereferences the registry, so it must be present.
CommitPipeline::AppliedCommands CommitPipeline::apply_commands(std::span<const WorldCommand> commands,
                                                               bool give_wire_ids) {
  const ComponentRegistry& registry = *registry_;
  VoskWorld& world = world_;
  std::vector<std::optional<HistoryAction>> built;
  built.reserve(commands.size());
  // All inverses are read before the first command runs, so each restores the state from before
  // the batch. Two commands that set one record from 1 to 2 and then to 3 both get an inverse that
  // sets 1.
  for (const WorldCommand& command : commands) built.push_back(build_commit_action_for_command(world, registry, command));

  // A spawn that fails takes back only an entity the commit itself brought into being: a
  // spawn onto a live entity must not lose what that entity already held.
  std::vector<bool> new_entity(commands.size(), false);
  // Asked ahead of prepare_spawn_entities, after which a new entity could not be told from one
  // that was already live.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (const auto* spawn = std::get_if<world_command::Spawn>(&commands[i].value)) {
      new_entity[i] = !world.contains(spawn->entity);
    }
  }
  world_command::prepare_spawn_entities(world, commands);
  if (give_wire_ids) {
    for (const WorldCommand& command : commands) {
      if (const auto* spawn = std::get_if<world_command::Spawn>(&command.value); spawn && world.contains(spawn->entity)) {
        wire_ids.register_synced_for_local(spawn->entity);
      }
    }
  }

  // A group may be spawned ahead of its members in one batch: its list is checked for members
  // that left only once every spawn of the batch has been applied.
  std::size_t last_spawn = 0;
  // For the commands set, spawn, spawn, remove this gives 2, so lists are pruned after the third
  // and the fourth. With no spawn it stays 0 and pruning follows each applied command.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (std::holds_alternative<world_command::Spawn>(commands[i].value)) last_spawn = i;
  }

  AppliedCommands applied;
  // Plugin id -> the entities it asked to refresh, in the order of its first answer.
  std::vector<std::pair<std::string, std::vector<EntityId>>> refresh;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const WorldCommand& command = commands[i];
    if (const auto* despawn = std::get_if<world_command::Despawn>(&command.value)) {
      applied.had_despawn = true;
      std::vector<EntityId> targets;
      // Targets are collected and shown to the plugins while they still exist. Once despawned,
      // their components could no longer be read.
      varkel_core::entity_utils::collect_despawn_targets_with_registry(world, registry, despawn->entity, targets);
      for (const auto& descriptor : descriptors_.descriptors()) {
        auto answer = descriptor->host_collect_despawn_refresh_targets(world, targets);
        if (answer.empty()) continue;
        // Answers of one plugin are merged into a single entry, so it is called once after the
        // loop.
        const auto found = std::ranges::find(refresh, descriptor->id(), [](const auto& entry) { return entry.first; });
        if (found == refresh.end()) {
          refresh.emplace_back(std::string(descriptor->id()), std::move(answer));
        } else {
          found->second.insert(found->second.end(), answer.begin(), answer.end());
        }
      }
      varkel_core::entity_utils::despawn_with_registry(world, registry, despawn->entity);
    } else if (auto done = world_command::apply_command(world, registry, command); !done) {
      varkel_base::log::logger(kLogTarget)->warn("Skipped a command that failed to apply: {}",
                                                 world_command::to_string(done.error()));
      if (new_entity[i]) (void)world.despawn(command.entity());
      // The action built for this command is dropped, and the pruning below is skipped with it.
      continue;
    }
    // The slot may be empty when the command itself is not recorded. Pruning can still fill it.
    if (i >= last_spawn) prune_group_lists_into(built[i]);
    if (built[i]) applied.actions.push_back(std::move(*built[i]));
  }
  // Plugins mark their targets only when the whole batch has run, so they see its final state.
  for (const auto& [plugin, targets] : refresh) {
    if (const auto* descriptor = descriptors_.get(plugin)) descriptor->host_mark_refresh_targets_dirty(world, targets);
  }
  return applied;
}

// A member that left (despawned, or its membership removed) leaves its group's member
// list in the same action, so that the document learns of it and undo puts it back.
void CommitPipeline::prune_group_lists_into(std::optional<HistoryAction>& entry) {
  const ComponentRegistry& registry = *registry_;
  std::vector<WorldCommand> forward, inverse;
  for (const EntityId group : groups::groups_with_stale_members(world_)) {
    // The record is read on both sides of the pruning, since the old list cannot be recovered
    // afterwards.
    auto before = registry.component_value_for_sync(world_, group, components::kGroupMembersType);
    groups::prune_member_list(world_, group);
    auto after = registry.component_value_for_sync(world_, group, components::kGroupMembersType);
    if (!before || !after) continue;
    forward.push_back({world_command::SetComponent{group, std::move(*after)}});
    inverse.push_back({world_command::SetComponent{group, std::move(*before)}});
  }
  if (forward.empty()) return;
  // The command had no action of its own, so the pruned lists get one.
  if (!entry) entry = action({}, {});
  std::ranges::move(forward, std::back_inserter(entry->forward));
  // Pruning ran last and is undone first. With groups G1 and G2 pruned after a command whose
  // inverse is I, the new inverse is G2, G1, I.
  std::ranges::reverse(inverse);
  std::ranges::move(entry->inverse, std::back_inserter(inverse));
  entry->inverse = std::move(inverse);
}

// Spawns a tool's requests in stages: reserve all entities, prepare all records, then spawn one by
// one. References between requests thus resolve in either direction, even to an entity spawned
// later in the list. Each success appends its own action.
CommitPipeline::SpawnedRequests CommitPipeline::spawn_requests(
    std::span<const varkel_core::tools::SpawnRequest> requests, std::vector<HistoryAction>& actions) {
  const ComponentRegistry& registry = *registry_;
  VoskWorld& world = world_;
  std::vector<EntityId> reserved;
  reserved.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) reserved.push_back(wire_ids.reserve_synced_entity());
  varkel_core::component_refs::PasteIdMap sources;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Maps the temporary id a request carries to its reserved entity. The remapping of references
    // and the leader lookup below both read this table.
    if (requests[i].temp_id) sources.emplace(*requests[i].temp_id, reserved[i]);
  }

  SpawnedRequests out;
  out.results.resize(requests.size());
  std::vector<std::vector<Json>> prepared;
  prepared.reserve(requests.size());
  std::vector<varkel_core::component_registry::PastedEntity> pasted;
  pasted.reserve(requests.size());
  std::int32_t z = next_z_bias(world);
  // Each request takes one step of z in list order, so their stacking is kept: from a start of 5,
  // three requests get 5, 6 and 7.
  for (std::size_t i = 0; i < requests.size(); ++i, z = saturating_next(z)) {
    prepared.push_back(inject_z_index(requests[i].components, z, registry));
  }
  // These entries point into prepared, so they are taken once it is full. The records must also
  // stay there until adjust_pasted_records has run, and are moved out only in the next loop.
  for (std::size_t i = 0; i < requests.size(); ++i) pasted.push_back({requests[i].temp_id, &prepared[i]});
  registry.adjust_pasted_records(pasted);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& request = requests[i];
    std::vector<Json> records = std::move(prepared[i]);

    std::optional<std::uint64_t> leader_source;
    // This record only carries the leader's source id. It is read and then erased, so that it is
    // not spawned as a component.
    if (const auto follower = std::ranges::find_if(
            records, [](const Json& record) { return record_type(record) == kPasteFollowerType; });
        follower != records.end()) {
      std::uint64_t source = 0;
      if (const auto found = follower->find("leaderSource");
          found != follower->end() && varkel_core::component_refs::reference_value(*found, source)) {
        leader_source = source;
      }
      records.erase(follower);
    }
    // The test also does work: remap_pasted_refs rewrites the references in a record, and a
    // refusal drops that record. Records without a known factory are kept as they are.
    std::erase_if(records, [&](Json& record) {
      const auto type = record_type(record);
      const auto* factory = type ? registry.factory(*type) : nullptr;
      return factory && !factory->remap_pasted_refs(record, sources);
    });

    const EntityId entity = reserved[i];
    if (auto spawned = registry.spawn_entity_at(world, entity, records); !spawned) {
      varkel_base::log::logger(kLogTarget)->error("Failed to spawn entity: {}",
                                                  varkel_core::component_registry::to_string(spawned.error()));
      // Despawning also drops the wire id it was reserved under.
      (void)world.despawn(entity);
      // The result slot stays empty, and neither an action nor a selection entry is made.
      continue;
    }
    if (leader_source) {
      // The link is made only when the leader is in the same batch. It is put outside the records,
      // so the spawn command below lacks it until refresh_spawn_records reads the entity again.
      if (const auto leader = sources.find(*leader_source); leader != sources.end()) {
        world.put(entity, components::Follower{leader->second});
      }
    }
    out.results[i] = entity;
    actions.push_back(action({{world_command::Spawn{entity, records}}}, {despawn_command(entity)}));
    if (request.select) {
      out.selection.emplace_back(entity, request.enter_interactive);
    } else if (request.enter_interactive) {
      out.selection.emplace_back(entity, true);
    }
  }
  return out;
}

// Groups entities spawned just before. The links are written in both directions, the member list
// on the group and a GroupMember on each member, and the two have to agree.
void CommitPipeline::create_group(const std::vector<EntityId>& members, std::vector<HistoryAction>& actions,
                                  Selection& selection) {
  const ComponentRegistry& registry = *registry_;
  VoskWorld& world = world_;
  const EntityId group = world.spawn_empty();
  world.put(group, components::Group{});
  world.put(group, components::Transform{});
  world.put(group, components::GroupMembers{members});
  for (const EntityId member : members) world.put(member, components::GroupMember{group});
  // Bounds are computed from the group, so its member list has to be in place first.
  if (const auto box = groups::compute_group_bounds(world, bounds_, group)) {
    world.put(group, *box);
  }

  std::vector<Json> records = registry.extract_entity_for_sync(world, group);
  if (!records.empty()) {
    // The group is spawned ahead of the member records that refer to it, and undo runs the other
    // way. For members A and B, forward is spawn group, add A, add B, and the inverse is remove B,
    // remove A, despawn group.
    std::vector<WorldCommand> forward{{world_command::Spawn{group, std::move(records)}}};
    std::vector<WorldCommand> inverse;
    for (const EntityId member : members) {
      if (auto record = registry.component_value_for_sync(world, member, components::kGroupMemberType)) {
        forward.push_back({world_command::AddComponent{member, std::move(*record)}});
      }
    }
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
      inverse.push_back({world_command::RemoveComponent{*member, std::string(components::kGroupMemberType)}});
    }
    inverse.push_back(despawn_command(group));
    actions.push_back(action(std::move(forward), std::move(inverse)));
  }
  // The group stands in for its members, so a selected member gives up its entry and any request
  // to enter it.
  std::erase_if(selection, [&](const auto& entry) { return std::ranges::find(members, entry.first) != members.end(); });
  selection.emplace_back(group, false);
}

void CommitPipeline::apply_new_selection(const Selection& selection) {
  VoskWorld& world = world_;
  const auto& bounds = bounds_;
  auto& preview = tools_.preview();
  preview.selection.clear();
  preview.clear_overlays();
  // The stack is emptied before the first exit call, so the bounds providers are not called while
  // the preview still lists the entities as being edited.
  for (const EntityId editing : std::exchange(preview.interactive_stack, {})) bounds.exit_interactive(world, editing);
  std::optional<EntityId> interactive;
  for (const auto& [entity, enter] : selection) {
    preview.selection.push_back(entity);
    // When several entities ask to be entered, the last one wins, as a single entity is pushed.
    if (enter) interactive = entity;
  }
  if (interactive) {
    preview.push_interactive(*interactive);
    bounds.enter_interactive(world, *interactive, std::nullopt);
  }
  preview.dirty = true;
  // One entity gets a frame from its own box, several share one around their joint bounds with a
  // rotation handle. Both are computed after push_interactive, because they read the preview.
  if (preview.selection.size() == 1) {
    if (auto frame = selection_frame::single_selection_box(world, bounds, preview, preview.selection.front())) {
      preview.add_overlay(*frame);
    }
  } else if (const auto box = selection_frame::compute_selection_frame_bounds(world, bounds, preview,
                                                                              preview.selection)) {
    varkel_core::preview::SelectionBox frame;
    frame.rotation_handle = true;
    frame.x0 = box->min.x;
    frame.y0 = box->min.y;
    frame.x1 = box->max.x;
    frame.y1 = box->max.y;
    preview.add_overlay(frame);
  }
  const std::vector<EntityId> selected = preview.selection;
  emit(host_event::from_ui_event(selection_.build_selection_event(selected, "toolbar_show")));
}

// Spawn records as the entities hold them once the whole response has run.
void CommitPipeline::refresh_spawn_records(std::vector<HistoryAction>& actions) {
  // Grouping and follower links change entities after their spawn action was built. Without this
  // pass the commit would carry the older records. Entities that are gone, or that yield no
  // records, keep what the command had.
  for (HistoryAction& entry : actions) {
    for (WorldCommand& command : entry.forward) {
      auto* spawn = std::get_if<world_command::Spawn>(&command.value);
      if (!spawn || !world_.contains(spawn->entity)) continue;
      std::vector<Json> records = registry_->extract_entity_for_sync(world_, spawn->entity);
      if (!records.empty()) spawn->components = std::move(records);
    }
  }
}

// Looks at the normal layer only and gives 0 when that holds nothing. Starting from the first
// value found rather than from 0 keeps negatives right: a highest z of -3 gives -2.
std::int32_t next_z_bias(VoskWorld& world) {
  std::optional<std::int32_t> highest;
  world.each<components::ZIndex>([&](EntityId, components::ZIndex& z) {
    if (z.layer == components::z_index::kNormalLayer) highest = std::max(highest.value_or(z.value), z.value);
  });
  return highest ? saturating_next(*highest) : 0;
}

// Works on a copy and overwrites a zIndex already present. Only records whose factory stands for
// an entity kind and accepts the injection are changed.
std::vector<Json> inject_z_index(std::span<const Json> records, std::int32_t z, const ComponentRegistry& registry) {
  std::vector<Json> out(records.begin(), records.end());
  for (Json& record : out) {
    const auto type = record_type(record);
    const auto* factory = type ? registry.factory(*type) : nullptr;
    if (factory && factory->entity_kind() && factory->accepts_z_index_injection()) record["zIndex"] = z;
  }
  return out;
}

// Has to run before the command does, because the inverse is read from the present world. An empty
// result means that the command is applied but not recorded.
std::optional<HistoryAction> build_commit_action_for_command(VoskWorld& world, const ComponentRegistry& registry,
                                                             const WorldCommand& command) {
  using namespace world_command;
  return std::visit(
      varkel_base::Overloaded{
          [&](const Spawn& spawn) -> std::optional<HistoryAction> {
            // One suppressing record keeps the whole spawn out of the commit, whatever its other
            // records are.
            for (const Json& record : spawn.components) {
              const auto type = record_type(record);
              const auto* factory = type ? registry.factory(*type) : nullptr;
              if (factory && factory->suppresses_spawn_commit()) return std::nullopt;
            }
            if (!world.contains(spawn.entity)) return action({command}, {despawn_command(spawn.entity)});
            // A spawn onto a live entity only adds records: taking it back must leave what
            // the entity held before.
            std::vector<WorldCommand> inverse;
            // Walks backwards so that undo takes the records off in the opposite order to their
            // adding.
            for (auto record = spawn.components.rbegin(); record != spawn.components.rend(); ++record) {
              if (const auto type = record_type(*record)) {
                inverse.push_back(restore_command(world, registry, spawn.entity, *type));
              }
            }
            return action({command}, std::move(inverse));
          },
          [&](const Despawn& despawn) -> std::optional<HistoryAction> {
            std::vector<EntityId> targets;
            // Despawning one entity can take others with it. Each target gets its own forward
            // command, so that the commit names them all.
            varkel_core::entity_utils::collect_despawn_targets_with_registry(world, registry, despawn.entity, targets);
            if (targets.empty()) return std::nullopt;
            std::vector<WorldCommand> forward, inverse;
            for (const EntityId target : targets) forward.push_back(despawn_command(target));
            // Undo spawns the targets in reverse. One without records to sync has nothing to be
            // restored from and is left out.
            for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
              std::vector<Json> records = registry.extract_entity_for_sync(world, *target);
              if (!records.empty()) inverse.push_back({Spawn{*target, std::move(records)}});
            }
            return action(std::move(forward), std::move(inverse));
          },
          [&](const AddComponent& add) -> std::optional<HistoryAction> {
            const auto type = record_type(add.component);
            if (!type) return std::nullopt;
            return action({command}, {restore_command(world, registry, add.entity, *type)});
          },
          [&](const RemoveComponent& remove) -> std::optional<HistoryAction> {
            std::vector<WorldCommand> inverse;
            // Removing a component that the entity does not hold leaves an inverse with nothing to
            // do.
            if (auto current = registry.component_value_for_sync(world, remove.entity, remove.component_type)) {
              inverse.push_back({AddComponent{remove.entity, std::move(*current)}});
            }
            return action({command}, std::move(inverse));
          },
          [&](const SetComponent& set) -> std::optional<HistoryAction> {
            const auto type = record_type(set.component);
            if (!type) return std::nullopt;
            // An existing record is set back to its old value. A missing one is undone by removal,
            // since there is no value to return to.
            auto current = registry.component_value_for_sync(world, set.entity, *type);
            WorldCommand inverse = current ? WorldCommand{SetComponent{set.entity, std::move(*current)}}
                                           : WorldCommand{RemoveComponent{set.entity, std::string(*type)}};
            return action({command}, {std::move(inverse)});
          },
      },
      command.value);
}

// Appends to lists the caller owns, so deltas of several components can share one action. A
// missing before means the component was added, a missing after that it was removed, and two
// records of different type count as a removal plus an addition.
void append_component_delta_commands(std::vector<WorldCommand>& forward, std::vector<WorldCommand>& inverse,
                                     EntityId entity, const std::optional<Json>& before,
                                     const std::optional<Json>& after) {
  using namespace world_command;
  const auto type_of = [](const std::optional<Json>& record) {
    const auto type = record ? record_type(*record) : std::nullopt;
    return type ? std::string(*type) : std::string();
  };
  const std::string b = type_of(before);
  const std::string a = type_of(after);
  const auto add = [&](std::vector<WorldCommand>& list, const Json& record) {
    list.push_back({AddComponent{entity, record}});
  };
  const auto remove = [&](std::vector<WorldCommand>& list, const std::string& type) {
    list.push_back({RemoveComponent{entity, type}});
  };
  if (!before && !after) return;
  if (!before) {
    // The comma keeps both calls under the one condition, so a record without a type reaches
    // neither list.
    if (!a.empty()) add(forward, *after), remove(inverse, a);
    return;
  }
  if (!after) {
    if (!b.empty()) remove(forward, b), add(inverse, *before);
    return;
  }
  if (a == b) {
    // Equal records add nothing, which keeps empty edits out of the history.
    if (varkel_base::json::strict_equal(*before, *after)) return;
    forward.push_back({SetComponent{entity, *after}});
    inverse.push_back({SetComponent{entity, *before}});
    return;
  }
  // The type changed, so one record goes and another comes. The inverse brings the old record back
  // before it removes the new type.
  if (!b.empty()) remove(forward, b);
  if (!a.empty()) add(forward, *after);
  if (!b.empty()) add(inverse, *before);
  if (!a.empty()) remove(inverse, a);
}

// Walks the types of both snapshots in name order. From records A and B to a changed B and a new
// C, forward is remove A, set B, add C, and the inverse is remove C, set B back, add A. Equal
// snapshots give no action.
std::optional<HistoryAction> build_component_diff_action(const ComponentRegistry& registry, EntityId entity,
                                                         const ComponentSet& before, const ComponentSet& after) {
  using namespace world_command;
  std::set<std::string, std::less<>> types;
  for (const auto& [type, record] : before) types.insert(type);
  for (const auto& [type, record] : after) types.insert(type);
  std::vector<WorldCommand> forward, inverse;
  for (const std::string& type : types) {
    const auto b = before.find(type);
    const auto a = after.find(type);
    if (a == after.end()) {
      forward.push_back({RemoveComponent{entity, type}});
      inverse.push_back({AddComponent{entity, b->second}});
    } else if (b == before.end()) {
      forward.push_back({AddComponent{entity, a->second}});
      inverse.push_back({RemoveComponent{entity, type}});
    } else if (!varkel_base::json::strict_equal(a->second, b->second)) {
      forward.push_back({SetComponent{entity, a->second}});
      inverse.push_back({SetComponent{entity, b->second}});
    }
  }
  if (forward.empty()) return std::nullopt;
  std::ranges::reverse(inverse);
  // Mutations name the entity by its local bits until the commit is completed.
  const SyncedId local{entity.to_bits()};
  HistoryAction result = action(std::move(forward), std::move(inverse));
  // Mutations are set here from field differences. As derive_ops leaves an action with mutations
  // alone, whole records do not replace them later.
  result.ops = varkel_core::yrs_map::mutation::field_diff_mutations_with_registry(local, before, after, registry);
  result.inverse_ops = varkel_core::yrs_map::mutation::field_diff_mutations_with_registry(local, after, before, registry);
  return result;
}

ComponentSet components_by_type(std::span<const Json> records) {
  ComponentSet out;
  for (const Json& record : records) {
    // A record without a type is dropped, and of two with the same type the later one stays.
    if (const auto type = record_type(record)) out.insert_or_assign(std::string(*type), record);
  }
  return out;
}

ComponentSet CommitPipeline::snapshot_entity(EntityId entity) const {
  if (!registry_) return {};
  return components_by_type(registry_->extract_entity_for_sync(world_, entity));
}

// The snapshot must come from snapshot_entity before the edit. The entity is read again here, and
// a commit goes out only if something differs.
void CommitPipeline::commit_entity_change(EntityId entity, const ComponentSet& snapshot) {
  if (!registry_) return;
  const ComponentSet after = snapshot_entity(entity);
  if (auto diff = build_component_diff_action(*registry_, entity, snapshot, after)) emit_commit({std::move(*diff)});
}

void CommitPipeline::remove_despawned_from_selection() {
  for (UIEvent& event : selection_reporter::drop_despawned(world_, tools_.preview(), selection_)) {
    emit(host_event::from_ui_event(std::move(event)));
  }
}

void CommitPipeline::apply_world_commands(std::span<const WorldCommand> commands) {
  // No wire ids are registered for spawns on this path, unlike for the commands of a tool
  // response.
  AppliedCommands applied = apply_commands(commands, false);
  // The commit precedes the selection events, so listeners learn of a despawn before the selection
  // shrinks.
  if (!applied.actions.empty()) emit_commit(std::move(applied.actions));
  if (applied.had_despawn) remove_despawned_from_selection();
  auto& preview = tools_.preview();
  preview.clear_overlays();
  preview.remove_custom(varkel_core::preview::kSelectFrameCacheKey);
  preview.dirty = true;
  if (!selection_.selection_contains_layout_entities()) {
    if (auto update = selection_.selection_update_for_current("world_commands_applied")) {
      // Pushed straight into the hub, so the step in emit that augments selection events does not
      // run on it.
      event_hub.push(std::move(*update));
    }
  }
}

// Runs a tool's answer in a fixed order: tool switch, commands, spawn requests, groups, selection,
// the tool's events, and the commit last. Commands and spawns share one list of actions and so
// become a single commit, undone together.
ResponseOutcome CommitPipeline::handle_tool_response(ToolResponse response) {
  if (response.switch_tool) {
    tools_.set_active_with_components(*response.switch_tool, world_, input_, bounds_, registry_, &descriptors_);
  }
  const bool asked_for_edits = !response.commands.empty() || !response.spawn_requests.empty();
  std::vector<HistoryAction> actions;
  if (registry_ && asked_for_edits) {
    const ComponentRegistry& registry = *registry_;
    // Counts up over the spawns among the commands. Since spawn_requests asks for the next z again
    // after these have run, its entities start above them.
    std::int32_t z = next_z_bias(world_);
    for (WorldCommand& command : response.commands) {
      if (auto* spawn = std::get_if<world_command::Spawn>(&command.value)) {
        spawn->components = inject_z_index(spawn->components, z, registry);
        z = saturating_next(z);
      }
    }
    AppliedCommands applied = apply_commands(response.commands, true);
    actions = std::move(applied.actions);
    // Entities that are gone leave the selection before a new one is applied.
    if (applied.had_despawn) remove_despawned_from_selection();

    SpawnedRequests spawned = spawn_requests(response.spawn_requests, actions);
    for (const auto& indices : response.spawn_groups) {
      std::vector<EntityId> members;
      for (const std::size_t index : indices) {
        // Failed spawns and indices past the end are skipped. Of the indices 0, 1 and 2 with 1
        // failed, two members remain and are grouped, while 0 and 1 with 1 failed leave one, which
        // stays ungrouped.
        if (index < spawned.results.size() && spawned.results[index]) members.push_back(*spawned.results[index]);
      }
      if (members.size() >= 2) create_group(members, actions, spawned.selection);
    }
    // A response that selects nothing leaves the user's present selection as it is.
    if (!spawned.selection.empty()) apply_new_selection(spawned.selection);
  }

  for (UIEvent& event : response.events) emit(host_event::from_ui_event(std::move(event)));

  if (!actions.empty()) {
    // Must come after grouping and selecting, so that the spawn records hold what those steps
    // added.
    refresh_spawn_records(actions);
    emit_commit(std::move(actions));
  }
  return {response.focus, asked_for_edits || tools_.preview().dirty};
}

// Completes the event in place before queuing it: a selection event is augmented, a world commit
// gets its mutations and wire ids, and other kinds pass unchanged.
void CommitPipeline::emit(host_event::HostEvent event) {
  std::visit(varkel_base::Overloaded{
                 [&](host_event::Selection& record) {
                   if (record.payload) selection_.augment_selection_event(*record.payload);
                 },
                 [&](host_event::WorldCommit& record) { complete_world_commit(record); },
                 [](auto&) {},
             },
             event.value);
  event_hub.push(std::move(event));
}

void CommitPipeline::flush(const event_hub::EventCallback& callback) {
  Json selection_ids = Json::array();
  for (const auto entity : tools_.preview().selection) {
    // Entities without a wire id are left out, because their local ids would mean nothing to a
    // receiver.
    if (const auto synced = world_.synced_of(entity)) selection_ids.push_back(synced->value);
  }
  event_hub.flush(selection_ids, history, replaying, callback);
}

namespace {

// The document learns of an action through its forward commands, unless one of them
// writes nothing there.
void derive_ops(HistoryAction& entry, const ComponentRegistry* registry) {
  // Mutations already set, such as those from build_component_diff_action, are kept.
  if (entry.ops || entry.forward.empty()) return;
  std::vector<varkel_core::yrs_map::mutation::YrsMutation> ops;
  for (const WorldCommand& command : entry.forward) {
    auto mutations = varkel_core::yrs_map::mutation::to_mutations(command, registry);
    // The mutations gathered so far are thrown away too: if the second of three commands yields
    // none, the action keeps none at all rather than a part of the edit.
    if (mutations.empty()) return;
    std::ranges::move(mutations, std::back_inserter(ops));
  }
  entry.ops = std::move(ops);
}

}  // namespace

void CommitPipeline::complete_world_commit(host_event::WorldCommit& commit) {
  for (HistoryAction& entry : commit.actions) {
    // Derived while the commands still name local entities, so that the translation on the next
    // line covers commands and mutations alike. Swapped, the new mutations would miss it.
    derive_ops(entry, registry_);
    id_translation::translate_action_out(world_, registry_, entry);
  }
}

void CommitPipeline::emit_replayed_commit(std::vector<HistoryAction> actions) {
  // Translating again would read wire ids as local entities.
  for (HistoryAction& entry : actions) derive_ops(entry, registry_);
  // Pushed directly, since emit would run complete_world_commit and with it the translation.
  event_hub.push(host_event::HostEvent{host_event::WorldCommit{std::move(actions)}});
}

}  // namespace varkel_editor::host::commits
