#pragma once
// How the canonical steps of this module leave: the step's "world_commit" payload with its
// update in the writer's envelope, onto the board's commit queue.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/canonical.hpp>

namespace varkel_session::canonical::send {

// `channel`: how a closed queue is named in the failure.
[[nodiscard]] std::expected<void, SendError> send_commit(board_load::BoardHost& board,
                                                           std::span<const std::uint8_t> update, Json payload,
                                                           const board_load::CanonicalWriter& writer, CommitChannel channel);

// What a failed step had already written: sent under a commit of its own with no actions,
// so that the service and the other users hold what this replica holds. The error says
// the board must be reloaded, and keeps a failed send beside its cause.
[[nodiscard]] CanonicalError written_before_failure(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                                    std::string_view intent, CanonicalError failure);

}  // namespace varkel_session::canonical::send
