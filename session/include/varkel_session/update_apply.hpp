#pragma once
// The two halves of a world step that move edits between the world and the document: other
// users' updates applied to the world (and to the replica), and this user's held-back edits
// written into the replica, one transaction each, and sent as enveloped commits.
//
// Both answer whether the world step may go on; when not, the board has asked for a reload
// and `board.last_message` says why.
#include <string>
#include <vector>

#include <varkel_client/realtime/messages.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/canonical.hpp>

namespace varkel_session::update_apply {

// The origin of every transaction of a local edit.
inline constexpr const char* kLocalOrigin = "varkel:local";

// In three passes whatever the list's order: id ordinals, rejections and rebootstraps;
// every command of the list in one batch with one orphan sweep; then each document update
// through the replica. A rejection, a rebootstrap or a document update the replica refuses
// requests a resync and ends the list there. A refused connection makes the board read-only.
// Then the entities the commands named take what the document holds of them, so that the
// board shows its document; those that this user's edits still waiting in the host or in
// `shadow` name follow once commit_local_edits has written those edits.
[[nodiscard]] bool apply_remote_updates(board_load::BoardHost& board, board_state::BoardState& state,
                                        std::vector<varkel_client::realtime::RemoteUpdate> updates,
                                        const canonical::ShadowCommits& shadow);

// Takes the board's entries (others stay queued in order) and commits each. Without an
// enabled writer and a commit queue the entries wait. A failure logs, requests a resync,
// drops the board's entries not yet sent and ends the world step; what a failed commit had
// already written to the document is still sent first.
[[nodiscard]] bool commit_local_edits(board_load::BoardHost& board, board_state::BoardState& state,
                                      canonical::ShadowCommits& shadow);

}  // namespace varkel_session::update_apply
