#pragma once
// How the canonical steps of this module leave: the step's "world_commit" payload with its
// update in the writer's envelope, onto the board's commit queue.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <variant>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/canonical.hpp>

namespace varkel_session::canonical::send {

// Why a step's commit did not leave.
struct SendError {
  struct NoQueue {};  // the board has no commit queue
  struct Closed {
    std::string text;  // the caller's words for its queue that takes nothing any more
  };
  // The replica's schema version could not be read; the envelope could not be made.
  std::variant<varkel_core::yrs_map::ModelError, EnvelopeError, NoQueue, Closed> cause;
};
[[nodiscard]] std::string message(const SendError& error);

// `closed`: the text of a queue that takes nothing any more.
[[nodiscard]] std::expected<void, SendError> send_commit(board_load::BoardHost& board,
                                                           std::span<const std::uint8_t> update, Json payload,
                                                           const board_load::CanonicalWriter& writer,
                                                           std::string_view closed);

// What a failed step had already written: sent under a commit of its own with no actions,
// so that the service and the other users hold what this replica holds. The error says
// the board must be reloaded; its text names a failed send as well.
[[nodiscard]] CanonicalError written_before_failure(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                                    std::string_view intent, std::string text);

}  // namespace varkel_session::canonical::send
