#pragma once
// How the canonical steps of this module leave: the step's "world_commit" payload with its
// update in the writer's envelope, onto the board's commit queue.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/canonical.hpp>

namespace varkel_session::canonical::send {

// `closed`: the text of a queue that takes nothing any more.
[[nodiscard]] std::expected<void, std::string> send_commit(board_load::BoardHost& board,
                                                           std::span<const std::uint8_t> update, Json payload,
                                                           const board_load::CanonicalWriter& writer,
                                                           std::string_view closed);

// What a failed step had already written: sent under a commit of its own with no actions,
// so that the service and the other users hold what this replica holds. The error says
// the board must be reloaded; its text names a failed send as well.
[[nodiscard]] CanonicalError written_before_failure(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                                    std::string_view intent, std::string text);

}  // namespace varkel_session::canonical::send
