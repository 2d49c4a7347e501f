#pragma once
// The bridge from document changes to the board world: two indexed projections compared
// entity by entity, giving the world commands that carry the world from the first to the
// second. Commands name entities by synced id; the caller translates them to local
// entities before applying them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>
#include <varkel_core/yrs_map/projection.hpp>

namespace varkel_core::yrs_map::reconcile {

using entity_index::EntityIndex;
using world_command::WorldCommand;

// Why the commands were produced; passed through unchanged.
enum class ReconcileCause : std::uint8_t { Load = 0, Local = 1, Remote = 2, Undo = 3, Redo = 4 };

struct ReconcileOutcome {
  std::vector<WorldCommand> commands;
  // Elements of the whole projection of a full reconcile, else 0.
  std::size_t projected_entities = 0;
  // Touched ids of a touched reconcile, else 0.
  std::size_t touched_entities = 0;
  ReconcileCause cause = ReconcileCause::Load;
};

// Appends the commands for one entity: a spawn with its components in type order, a
// despawn, or per component type in ascending order remove_component and set_component (a
// component new on an existing entity is set, never added). Records compare by strict
// JSON equality. When the "transform" record goes from an entity that stays, every record it
// keeps is set again after the removal, so that a kind that places itself from its own record
// places it as a load does. An id below 2^32 names no entity (its generation would be 0):
// nothing.
void reconcile_one(const EntityIndex& before, const EntityIndex& after, std::uint64_t id,
                   std::vector<WorldCommand>& commands);

// An entity or component that could not be read is not gone: `after` takes what `before`
// holds of it, so that comparing the two leaves it alone.
void keep_unreadable(const EntityIndex& before, std::span<const projection::Unreadable> unreadable,
                     EntityIndex& after);

}  // namespace varkel_core::yrs_map::reconcile
