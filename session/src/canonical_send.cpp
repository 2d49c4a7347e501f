/*
 * Puts a canonical update on the board's outgoing queue as a world commit. send_commit wraps the
 * update in an envelope and pushes it; written_before_failure uses it to get an update out when
 * the step that produced it has failed.
 */
#include "canonical_send.hpp"

#include <utility>


namespace varkel_session::canonical::send {

namespace realtime = varkel_client::realtime;

// Needs board.replica to be set. Success means the commit was queued, not that it was delivered.
std::expected<void, SendError> send_commit(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                           Json payload, const board_load::CanonicalWriter& writer,
                                           CommitChannel channel) {
  const auto version = board.replica->schema_version();
  if (!version) return std::unexpected(SendError{version.error()});
  auto envelope = canonical_client_envelope(update, writer, *version);
  if (!envelope) return std::unexpected(SendError{std::move(envelope.error())});
  if (!board.commit_outgoing) return std::unexpected(SendError{SendError::NoQueue{}});
  realtime::OutgoingCommit commit;
  commit.event_type = "world_commit";
  // The id is copied out before the payload is moved into the commit.
  if (const auto id = payload.find("client_event_id"); id != payload.end() && id->is_string()) {
    commit.client_event_id = id->get<std::string>();
  }
  commit.payload = std::move(payload);
  commit.yrs = std::move(*envelope);
  if (!board.commit_outgoing->push(realtime::Commit{std::move(commit)})) {
    return std::unexpected(SendError{SendError::Closed{channel}});
  }
  return {};
}

CanonicalError written_before_failure(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                      std::string_view intent, CanonicalError failure) {
  // A non-empty update means the replica has changed although the step failed, so the board needs
  // reloading.
  failure.reload = !update.empty();
  if (update.empty() || !board.replica || !board.canonical_writer) return failure;
  // The event has no actions or mutations; the update alone carries the change.
  auto event = board.host->canonical_history_event({}, {}, intent);
  if (auto sent = send_commit(board, update, std::move(event.payload).value_or(Json::object()), *board.canonical_writer,
                              CommitChannel::CanonicalDesktop);
      !sent) {
    failure.resend = std::move(sent.error());
  }
  return failure;
}

}  // namespace varkel_session::canonical::send
