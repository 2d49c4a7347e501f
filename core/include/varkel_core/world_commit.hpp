#pragma once
// History actions made between frames, outside a tool's response: bursts of edits of one
// component merged into one undoable commit, and the per-frame list of pending actions.
//
// A history action is {"forward": [command, ...], "inverse": [command, ...]} with the
// commands in their JSON form.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::world_commit {

using component_registry::ComponentRegistry;
using entity::EntityId;
using varkel_base::json::Json;
using world::VoskWorld;

// The quiet time a new resource gets, and the one a flush uses when the stored window is
// not positive.
inline constexpr double kDebounceWindowMs = 800.0;
inline constexpr double kFallbackDebounceWindowMs = 300.0;

struct PendingComponentCommit {
  Json before;  // the synced record before the first edit of the burst
  Json after;   // the synced record after the latest edit
  std::uint64_t revision = 1;
  std::uint64_t seen_revision = 0;  // the revision the flush last saw
  double last_change_ms = 0.0;      // the frame time at which the flush first saw it
};

// A world resource. At most one entry per entity, in the order of their first edits (so
// that entries due on the same frame commit in that order). Few entities are edited in
// place at once, so a list serves.
struct DebouncedComponentCommits {
  std::vector<std::pair<EntityId, PendingComponentCommit>> pending;
  double window_ms = kDebounceWindowMs;
};

// A world resource: the history actions appended during a frame, in append order.
struct PendingWorldCommit {
  std::vector<Json> actions;
};

// Commands that must travel with the next commit written for an entity: its forward
// commands run before the commit's own, its inverse commands after the commit's own.
struct DeferredEntityEntry {
  std::vector<Json> forward;
  std::vector<Json> inverse;
};

// A world resource, filled by plugins whose edits come in two parts.
struct DeferredEntityActions {
  std::map<EntityId, DeferredEntityEntry> entries;

  // Takes the entity's entry out; none when it has none.
  std::optional<DeferredEntityEntry> remove(EntityId entity);
};

// Records one edit of an entity's component; a further edit before the entity's entry is
// committed keeps the entry's `before` and replaces its `after`.
void record_debounced_commit(VoskWorld& world, EntityId entity, Json before, Json after);

// Appends a history action, creating the resource when absent.
void append_world_commit_action(VoskWorld& world, Json action);

// Which entries a flush commits: those whose quiet time reached the window, or every one
// (before anything that must see the board's edits complete: closing, undo, copy, export).
enum class DebounceFlush : std::uint8_t { Due, All };

// The flush of debounced commits at frame time `now_ms`: each committed entry becomes a
// history action appended to PendingWorldCommit, carrying the entity's deferred actions.
// With a registry, a linked child's edit (the child of a factory's link, else of its
// Parent) is committed on its parent when a factory gives the parent's records, and the
// forward record is the component's current synced record where there is one. Returns
// whether entries remain (the caller then asks for another frame).
bool flush_debounced_commits(VoskWorld& world, const ComponentRegistry* registry, double now_ms,
                             DebounceFlush which = DebounceFlush::Due);

// Takes the pending actions, leaving the list empty: the payload {"actions": [...]} of the
// frame's "world_commit" event, or none when nothing was appended.
[[nodiscard]] std::optional<Json> take_world_commit_payload(VoskWorld& world);

}  // namespace varkel_core::world_commit
