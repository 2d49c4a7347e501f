#include "canonical_send.hpp"

#include <utility>

#include <fmt/format.h>

#include <varkel_base/overloaded.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_session::canonical::send {

namespace realtime = varkel_client::realtime;

std::string message(const SendError& error) {
  return std::visit(varkel_base::Overloaded{
                        [](const varkel_core::yrs_map::ModelError& schema) {
                          return fmt::format("canonical schema: {}", varkel_core::yrs_map::message(schema));
                        },
                        [](const EnvelopeError& envelope) { return canonical::message(envelope); },
                        [](const SendError::NoQueue&) { return std::string("canonical desktop outgoing queue unavailable"); },
                        [](const SendError::Closed& closed) { return closed.text; },
                    },
                    error.cause);
}

std::expected<void, SendError> send_commit(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                           Json payload, const board_load::CanonicalWriter& writer,
                                           std::string_view closed) {
  const auto version = board.replica->schema_version();
  if (!version) return std::unexpected(SendError{version.error()});
  auto envelope = canonical_client_envelope(update, writer, *version);
  if (!envelope) return std::unexpected(SendError{std::move(envelope.error())});
  if (!board.commit_outgoing) return std::unexpected(SendError{SendError::NoQueue{}});
  realtime::OutgoingCommit commit;
  commit.event_type = "world_commit";
  if (const auto id = payload.find("client_event_id"); id != payload.end() && id->is_string()) {
    commit.client_event_id = id->get<std::string>();
  }
  commit.payload = std::move(payload);
  commit.yrs = std::move(*envelope);
  if (!board.commit_outgoing->push(realtime::Commit{std::move(commit)})) {
    return std::unexpected(SendError{SendError::Closed{std::string(closed)}});
  }
  return {};
}

CanonicalError written_before_failure(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                      std::string_view intent, std::string text) {
  if (update.empty() || !board.replica || !board.canonical_writer) return {std::move(text), !update.empty()};
  auto event = board.host->canonical_history_event({}, {}, intent);
  if (auto sent = send_commit(board, update, std::move(event.payload).value_or(Json::object()), *board.canonical_writer,
                              "canonical desktop outgoing channel closed");
      !sent) {
    text = fmt::format("{}; {}", text, message(sent.error()));
  }
  return {std::move(text), true};
}

}  // namespace varkel_session::canonical::send
