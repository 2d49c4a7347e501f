/*
 * Carries one board through a step in two halves: its queues are first emptied into a Drained
 * value, which is then handed to the step that changes the world. Remote updates go in before the
 * interface's events are flushed and local edits are committed, so local work meets a world
 * already brought up to date. A failed apply or commit ends the step with false and leaves the
 * rest undone.
 */
#include <varkel_session/world_step.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_session/update_apply.hpp>

namespace varkel_session::world_step {

namespace realtime = varkel_client::realtime;

Drained drain_queues(board_load::BoardHost& board, std::atomic<std::uint64_t>& last_remote_shared, double now_ms) {
  Drained drained;
  if (board.remote_updates_rx) {
    while (auto update = board.remote_updates_rx->try_pop()) drained.remote.push_back(std::move(*update));
  }
  if (board.canonical_writer) {
    for (const auto& update : drained.remote) {
      if (const auto* document = std::get_if<realtime::remote::DocumentUpdate>(&update)) {
        // Taken as a maximum, so an update that comes late or twice cannot move the sequence back.
        board.canonical_writer->observed_seq = std::max(board.canonical_writer->observed_seq, document->seq);
      }
    }
  }
  if (board.presence_rx) {
    while (auto pair = board.presence_rx->try_pop()) drained.presence.push_back(std::move(*pair));
  }
  if (!drained.remote.empty() || !drained.presence.empty()) {
    // Casting a negative double to an unsigned integer is undefined, hence the zero.
    last_remote_shared = now_ms > 0 ? static_cast<std::uint64_t>(now_ms) : 0;
  }
  if (board.online_users_rx) {
    while (auto users = board.online_users_rx->try_pop()) {
      board.online_users = std::move(*users);
      drained.online_users_arrived = true;
    }
  }
  return drained;
}

void update_read_only(board_load::BoardHost& board, board_state::BoardState& state) {
  const bool full = board.pending_status && board.pending_status->count.load() >= board.pending_limit;
  // board.read_only still holds the last step's answer here, so a queue that stays full does not
  // set the message again on every step.
  if (full && !board.read_only) {
    board.last_message = kPendingFullMessage;
    state.set_message(board.board_id, kPendingFullMessage);
  }
  board.read_only = full || board.refused;
  board.host->world.insert_resource(varkel_core::components::runtime_resources::ReadOnlyMode{board.read_only});
}

bool run_world_step(board_load::BoardHost& board, board_state::BoardState& state, event_routing::BoardEvents& events,
                    Drained drained, const std::function<void()>& redraw, const PresenceSlot& presence) {
  if (!update_apply::apply_remote_updates(board, state, std::move(drained.remote), events.shadow_local_commits)) return false;
  if (presence && !drained.presence.empty()) presence(std::move(drained.presence));
  board.host->flush_ui_events();
  if (redraw) redraw();
  if (!update_apply::commit_local_edits(board, state, events.shadow_local_commits)) return false;
  update_read_only(board, state);
  return true;
}

}  // namespace varkel_session::world_step
