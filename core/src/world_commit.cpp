/*
 * Collects component edits per entity and turns them into undoable actions. Edits wait in the
 * DebouncedComponentCommits resource until flush_debounced_commits finds them quiet for the
 * window, or is told to take them regardless. Each flushed entry becomes one action with a forward
 * and an inverse command list, merged with what DeferredEntityActions holds for that entity. The
 * actions gather in PendingWorldCommit until take_world_commit_payload empties it, so a flush has
 * to come before the take for an edit to be in the payload.
 */
#include <varkel_core/world_commit.hpp>

#include <algorithm>
#include <limits>

#include <varkel_core/components/core.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_core::world_commit {

using tagged_json::record_type;
using world_command::SetComponent;
using world_command::WorldCommand;

void record_debounced_commit(VoskWorld& world, EntityId entity, Json before, Json after) {
  auto* commits = world.resource_mut<DebouncedComponentCommits>();
  if (commits == nullptr) {
    DebouncedComponentCommits fresh;
    fresh.pending.emplace_back(entity, PendingComponentCommit{std::move(before), std::move(after)});
    world.insert_resource(std::move(fresh));
    return;
  }
  // Written as a negated comparison so that NaN is replaced along with zero and negative windows.
  if (!(commits->window_ms > 0.0)) commits->window_ms = kDebounceWindowMs;
  auto it = std::find_if(commits->pending.begin(), commits->pending.end(),
                         [entity](const auto& entry) { return entry.first == entity; });
  if (it == commits->pending.end()) {
    commits->pending.emplace_back(entity, PendingComponentCommit{std::move(before), std::move(after)});
    return;
  }
  PendingComponentCommit& entry = it->second;
  // Only the newest value is replaced. The before value of the first edit stays and the one passed
  // in is dropped, so edits 1 to 2 and 2 to 3 end as a single commit from 1 to 3.
  entry.after = std::move(after);
  // Stops at the maximum instead of wrapping. The step is what tells take_due that the entry
  // changed since the last flush.
  if (entry.revision != std::numeric_limits<std::uint64_t>::max()) ++entry.revision;
}

std::optional<DeferredEntityEntry> DeferredEntityActions::remove(EntityId entity) {
  const auto it = entries.find(entity);
  if (it == entries.end()) return std::nullopt;
  // The entry is moved out before the erase destroys it, so a second call for the same entity
  // finds nothing.
  DeferredEntityEntry entry = std::move(it->second);
  entries.erase(it);
  return entry;
}

void append_world_commit_action(VoskWorld& world, Json action) {
  if (auto* pending = world.resource_mut<PendingWorldCommit>()) {
    pending->actions.push_back(std::move(action));
    return;
  }
  PendingWorldCommit fresh;
  fresh.actions.push_back(std::move(action));
  world.insert_resource(std::move(fresh));
}

namespace {

struct DueCommit {
  EntityId entity;
  Json before;
  Json after;
};

// Takes the due entries out of the resource; true when entries remain.
bool take_due(DebouncedComponentCommits& commits, double now_ms, DebounceFlush which, std::vector<DueCommit>& due) {
  const double window = commits.window_ms > 0.0 ? commits.window_ms : kFallbackDebounceWindowMs;
  std::erase_if(commits.pending, [&](auto& item) {
    PendingComponentCommit& entry = item.second;
    // The wait counts from the flush that first notices a change, not from the edit itself. With a
    // window of 300, a change noticed at 1000 is due from 1300 on, and another edit noticed at
    // 1200 moves that to 1500.
    if (entry.revision != entry.seen_revision) {
      entry.seen_revision = entry.revision;
      entry.last_change_ms = now_ms;
    }
    // The window holds back entries only in Due mode; otherwise everything is taken. An elapsed
    // time of exactly the window counts as due.
    if (which == DebounceFlush::Due && !(now_ms - entry.last_change_ms >= window)) return false;
    due.push_back({item.first, std::move(entry.before), std::move(entry.after)});
    return true;
  });
  return !commits.pending.empty();
}

Json set_component_command(EntityId entity, Json record) {
  return world_command::to_json(WorldCommand{SetComponent{entity, std::move(record)}});
}

std::optional<EntityId> linked_parent(VoskWorld& world, const ComponentRegistry& registry, EntityId child) {
  // The registry's link wins over the Parent component, which is asked only when the registry has
  // no answer.
  if (auto parent = registry.linked_parent_for_child(world, child)) return parent;
  if (const auto* parent = world.get<components::Parent>(child)) return parent->entity;
  return std::nullopt;
}

// A linked child's edit becomes its parent's when a factory answers for the pair.
void commit_on_linked_parent(VoskWorld& world, const ComponentRegistry& registry, DueCommit& commit) {
  const auto parent = linked_parent(world, registry, commit.entity);
  if (!parent) return;
  for (const auto& factory : registry.factories()) {
    // The first factory with an answer decides. The commit then carries the parent's id and
    // values; without an answer it stays on the child unchanged.
    if (auto values = factory->linked_child_commit_values(world, *parent, commit.entity)) {
      commit.before = std::move(values->first);
      commit.after = std::move(values->second);
      commit.entity = *parent;
      return;
    }
  }
}

}  // namespace

bool flush_debounced_commits(VoskWorld& world, const ComponentRegistry* registry, double now_ms,
                             DebounceFlush which) {
  auto* commits = world.resource_mut<DebouncedComponentCommits>();
  if (commits == nullptr || commits->pending.empty()) return false;
  std::vector<DueCommit> due;
  const bool remaining = take_due(*commits, now_ms, which, due);

  for (DueCommit& commit : due) {
    if (registry) commit_on_linked_parent(world, *registry, commit);
    // Looked up after the commit may have moved to the parent, so it is the parent's deferred
    // commands that get merged. If two due commits land on one parent, the first takes them all.
    DeferredEntityEntry deferred;
    if (auto* actions = world.resource_mut<DeferredEntityActions>()) {
      if (auto entry = actions->remove(commit.entity)) deferred = std::move(*entry);
    }
    // Where the registry can read the component, its present value in the world replaces the
    // recorded one. Without a registry, a record type or a current value, the recorded value is
    // sent.
    if (const auto type = registry ? record_type(commit.after) : std::nullopt) {
      if (auto current = registry->component_value_for_sync(world, commit.entity, *type)) {
        commit.after = std::move(*current);
      }
    }
    Json forward = Json::array();
    for (Json& command : deferred.forward) forward.push_back(std::move(command));
    forward.push_back(set_component_command(commit.entity, std::move(commit.after)));
    // The inverse mirrors the forward order: forward runs the deferred commands and then the new
    // value, inverse restores the old value first and then runs the deferred inverses. Undoing
    // thus begins with what was done last.
    Json inverse = Json::array({set_component_command(commit.entity, std::move(commit.before))});
    for (Json& command : deferred.inverse) inverse.push_back(std::move(command));
    Json action = Json::object();
    action["forward"] = std::move(forward);
    action["inverse"] = std::move(inverse);
    append_world_commit_action(world, std::move(action));
  }
  return remaining;
}

std::optional<Json> take_world_commit_payload(VoskWorld& world) {
  auto* pending = world.resource_mut<PendingWorldCommit>();
  if (pending == nullptr || pending->actions.empty()) return std::nullopt;
  Json payload = Json::object();
  // The exchange leaves an empty list in the resource, so each action is handed out once and a
  // further call returns nullopt until something new is appended.
  payload["actions"] = Json(std::exchange(pending->actions, {}));
  return payload;
}

}  // namespace varkel_core::world_commit
