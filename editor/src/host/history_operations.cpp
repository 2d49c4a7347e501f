// The host's undo and redo: its own history replayed, and the commit and selection of a
// step through the canonical replica's history.
#include <utility>

#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_editor/host/history_replay.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/host/selection_state.hpp>

namespace varkel_editor::host {

namespace {

using history_action::HistoryEntry;

// Replays the newest entry of `from`; it moves to `to`, or goes back when nothing applied.
template <class From, class To>
bool step(RenderHost& host, From& from, To& to, history_replay::Direction direction) {
  // This has to come before the stack is looked at, so that the entry is chosen only once pending
  // edits are committed.
  host.commit_pending_edits();
  if (from.empty()) return false;
  HistoryEntry entry = std::move(from.back());
  // The entry is on neither stack while it is replayed. The replay only reads it, so it can go
  // back unchanged if nothing was applied.
  from.pop_back();
  const bool applied = host.replay_history(entry, direction);
  if (applied) {
    to.push_back(std::move(entry));
  } else {
    from.push_back(std::move(entry));
  }
  return applied;
}

}  // namespace

// Returns false, with nothing emitted, when there is no component registry or the entry is empty.
// replay_entry gives back one action for each it receives, so a command that fails to apply does
// not make the step count as failed.
bool RenderHost::replay_history(std::span<const history_action::HistoryAction> entry,
                                history_replay::Direction direction) {
  if (!component_registry) return false;
  std::vector<history_action::HistoryAction> replayed =
      history_replay::replay_entry(world, *component_registry, entry, direction);
  if (replayed.empty()) return false;
  // A replay can remove entities, so the selection is cleaned up before the events below describe
  // it.
  remove_despawned_from_selection();
  // The flag stays set through the flush, so the commit is both queued and sent while it holds.
  commits.replaying = true;
  commits.emit_replayed_commit(std::move(replayed));
  flush_ui_events();
  commits.replaying = false;
  emit_selection_event_for_current("toolbar_show");
  request_render();
  return true;
}

bool RenderHost::undo() {
  return step(*this, commits.history.undo_stack, commits.history.redo_stack, history_replay::Direction::Undo);
}

bool RenderHost::redo() {
  return step(*this, commits.history.redo_stack, commits.history.undo_stack, history_replay::Direction::Redo);
}

// Only builds the event; emitting it is left to the caller. The actions key is an array even when
// there are no actions.
UIEvent RenderHost::canonical_history_event(std::span<const Json> actions,
                                            std::span<const varkel_core::yrs_map::mutation::YrsMutation> mutations,
                                            std::string_view intent) {
  Json payload = Json::object();
  payload["actions"] = Json::array();
  for (const Json& action : actions) payload["actions"].push_back(action);
  payload["ops"] = varkel_core::yrs_map::mutation::list_to_json(mutations);
  payload["client_event_id"] = commits.event_hub.take_client_event_id();
  payload["intent"] = std::string(intent);
  return UIEvent{"world_commit", std::move(payload)};
}

void RenderHost::restore_canonical_selection(std::span<const std::uint64_t> wire_ids) {
  std::vector<varkel_core::entity::EntityId> entities;
  for (const std::uint64_t wire : wire_ids) {
    // Ids without a local entity are dropped. If none is found, the selection call still runs with
    // an empty list.
    if (const auto local = id_translation::local_of_wire(world, wire)) entities.push_back(*local);
  }
  selection_state::select_entities(*this, entities);
}

}  // namespace varkel_editor::host
