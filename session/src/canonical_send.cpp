#include "canonical_send.hpp"

#include <utility>

#include <fmt/format.h>

#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_session::canonical::send {

namespace realtime = varkel_client::realtime;

std::expected<void, std::string> send_commit(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                             Json payload, const board_load::CanonicalWriter& writer,
                                             std::string_view closed) {
  const auto version = board.replica->schema_version();
  if (!version) return std::unexpected(fmt::format("canonical schema: {}", varkel_core::yrs_map::message(version.error())));
  auto envelope = canonical_client_envelope(update, writer, *version);
  if (!envelope) return std::unexpected(std::move(envelope.error().text));
  if (!board.commit_outgoing) return std::unexpected(std::string("canonical desktop outgoing queue unavailable"));
  realtime::OutgoingCommit commit;
  commit.event_type = "world_commit";
  if (const auto id = payload.find("client_event_id"); id != payload.end() && id->is_string()) {
    commit.client_event_id = id->get<std::string>();
  }
  commit.payload = std::move(payload);
  commit.yrs = std::move(*envelope);
  if (!board.commit_outgoing->push(realtime::Commit{std::move(commit)})) return std::unexpected(std::string(closed));
  return {};
}

CanonicalError written_before_failure(board_load::BoardHost& board, std::span<const std::uint8_t> update,
                                      std::string_view intent, std::string text) {
  if (update.empty() || !board.replica || !board.canonical_writer) return {std::move(text), !update.empty()};
  auto event = board.host->canonical_history_event({}, {}, intent);
  if (auto sent = send_commit(board, update, std::move(event.payload).value_or(Json::object()), *board.canonical_writer,
                              "canonical desktop outgoing channel closed");
      !sent) {
    text = fmt::format("{}; {}", text, sent.error());
  }
  return {std::move(text), true};
}

}  // namespace varkel_session::canonical::send
