/*
 * Applies one history entry to the world and returns actions describing what was done. Undo walks
 * the entry backwards with the inverse side, redo walks it forwards with the forward side.
 * Failures to apply do not stop the walk.
 */
#include <varkel_editor/host/history_replay.hpp>

#include <string>

#include <varkel_base/log.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/mutation.hpp>

namespace varkel_editor::host::history_replay {

namespace world_command = varkel_core::world_command;
namespace mutation = varkel_core::yrs_map::mutation;

namespace {

const std::string kLogTarget = "varkel_editor::host::history";

// The result is turned to face the direction of the replay: after an undo, the old inverse
// commands stand as forward and the old forward ones as inverse. Mutations for that direction take
// the place of the commands, but an empty list counts as none.
HistoryAction replay_action(VoskWorld& world, const ComponentRegistry& registry, const HistoryAction& action,
                            Direction direction) {
  const bool undo = direction == Direction::Undo;
  const auto& commands = undo ? action.inverse : action.forward;
  const auto& other = undo ? action.forward : action.inverse;
  const auto& mutations = undo ? action.inverse_ops : action.ops;

  if (mutations && !mutations->empty()) {
    // Mutations describe the document's change exactly; their commands are derived here
    // and a failing one says nothing the recorded commit did not.
    const auto derived = mutation::mutations_to_world_commands(world, registry, *mutations);
    (void)world_command::apply_synced_batch(world, registry, derived, world_command::SyncedBatchPath::LoadOrReplay);
    // The recorded commands are reported here, not the derived ones, and the mutations go along as
    // the new ops.
    return HistoryAction{commands, other, *mutations, std::nullopt};
  }

  for (const auto& failure :
       world_command::apply_synced_batch(world, registry, commands, world_command::SyncedBatchPath::LoadOrReplay)) {
    varkel_base::log::logger(kLogTarget)->warn("undo/redo apply failed: {}", world_command::to_string(failure.error));
  }
  return HistoryAction{commands, other, std::nullopt, std::nullopt};
}

}  // namespace

std::vector<HistoryAction> replay_entry(VoskWorld& world, const ComponentRegistry& registry,
                                        std::span<const HistoryAction> entry, Direction direction) {
  std::vector<HistoryAction> replayed;
  replayed.reserve(entry.size());
  if (direction == Direction::Undo) {
    // Later actions can depend on earlier ones. A spawn followed by a change to the entity is
    // undone by reverting the change first and the spawn second.
    for (auto action = entry.rbegin(); action != entry.rend(); ++action) {
      replayed.push_back(replay_action(world, registry, *action, direction));
    }
  } else {
    for (const HistoryAction& action : entry) replayed.push_back(replay_action(world, registry, action, direction));
  }
  return replayed;
}

}  // namespace varkel_editor::host::history_replay
