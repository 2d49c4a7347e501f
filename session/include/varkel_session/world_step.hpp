#pragma once
// One frame of the active board without its drawing: the realtime task's queues drained,
// other users' updates applied, the held-back local edits committed, and the board's
// read-only state kept in line with its unsent commits.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <varkel_client/realtime/messages.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/event_routing.hpp>

namespace varkel_session::world_step {

// Shown while the board takes no edits because its unsent commits cannot be kept.
inline constexpr const char* kPendingFullMessage = "pending edits full: the board is read-only until they are sent";

struct Drained {
  std::vector<varkel_client::realtime::RemoteUpdate> remote;
  std::vector<varkel_client::realtime::PresencePair> presence;
  // A new list of online users came.
  bool online_users_arrived = false;
};

// Other users' presence messages, handled after their updates and before the host's events
// go out.
using PresenceSlot = std::function<void(std::vector<varkel_client::realtime::PresencePair>)>;

// Takes what each queue holds without waiting. The writer's observed sequence number rises
// to the newest document update taken; `last_remote_shared` becomes `now_ms` when anything
// shared arrived; the last list of online users wins.
[[nodiscard]] Drained drain_queues(board_load::BoardHost& board, std::atomic<std::uint64_t>& last_remote_shared,
                                   double now_ms);

// Read-only from the pending limit until the queue drains, and after a refusal for good;
// the world's ReadOnlyMode follows.
void update_read_only(board_load::BoardHost& board, board_state::BoardState& state);

// Remote updates, presence, the host's events, the frame's redraw, then the local edits; false
// when the step ended early for a reload (before the redraw when the remote updates ended it).
[[nodiscard]] bool run_world_step(board_load::BoardHost& board, board_state::BoardState& state,
                                  event_routing::BoardEvents& events, Drained drained,
                                  const std::function<void()>& redraw = {}, const PresenceSlot& presence = {});

}  // namespace varkel_session::world_step
