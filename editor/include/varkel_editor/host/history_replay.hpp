#pragma once
// Undo and redo on a board without a canonical replica: a recorded history entry applied
// backwards or forwards to the world, and the actions that report the replay to the other
// clients as an edit of its own.
#include <cstdint>
#include <span>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/history_action.hpp>

namespace varkel_editor::host::history_replay {

using history_action::HistoryAction;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::world::VoskWorld;

enum class Direction : std::uint8_t { Undo, Redo };

// Applies the entry's actions (an undo runs them last first, each through its inverse).
// An action whose mutations for the direction are not empty is replayed through them,
// spawns of the entities they create first; any other action through its command list.
// Entities are named by wire id; a command whose entity is gone is skipped, and one that
// fails is logged and skipped. Answers the actions that describe the replay as a new
// edit, in the order they ran: for an undo with forward and inverse exchanged, without
// the recorded mutations, or with the replayed mutations as their "ops". Empty when the
// entry is.
[[nodiscard]] std::vector<HistoryAction> replay_entry(VoskWorld& world, const ComponentRegistry& registry,
                                                      std::span<const HistoryAction> entry, Direction direction);

}  // namespace varkel_editor::host::history_replay
