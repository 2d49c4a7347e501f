/*
 * Turns canonical errors into text and wraps a replica update for sending.
 * canonical_client_envelope combines the encoded update with the writer's position and the schema
 * version, and canonical_text_v2 tells whether a board can write text under schema 2. The message
 * overloads nest: a CanonicalError may hold a SendError, which may hold an EnvelopeError, and each
 * level delegates to the next.
 */
#include <varkel_session/canonical.hpp>

#include <fmt/format.h>

#include <varkel_base/overloaded.hpp>
#include <varkel_client/realtime/base64.hpp>

namespace varkel_session::canonical {

std::string message(const EnvelopeError& error) {
  return fmt::format("canonical schema version {} exceeds wire range", error.schema_version);
}

std::string message(const SendError& error) {
  return std::visit(varkel_base::Overloaded{
                        [](const varkel_core::yrs_map::ModelError& schema) {
                          return fmt::format("canonical schema: {}", varkel_core::yrs_map::message(schema));
                        },
                        [](const EnvelopeError& envelope) { return message(envelope); },
                        [](const SendError::NoQueue&) { return std::string("canonical desktop outgoing queue unavailable"); },
                        [](const SendError::Closed& closed) {
                          return std::string(closed.channel == CommitChannel::Realtime
                                                 ? "realtime outgoing channel closed"
                                                 : "canonical desktop outgoing channel closed");
                        },
                    },
                    error.cause);
}

std::string message(const CanonicalError& error) {
  using Missing = CanonicalError::Missing;
  auto text = std::visit(
      varkel_base::Overloaded{
          [](Missing missing) {
            // Whatever is neither Writer nor OutgoingQueue reads as the missing Doc, so a new
            // Missing value needs its own branch here.
            return std::string(missing == Missing::Writer          ? "canonical desktop writer unavailable"
                               : missing == Missing::OutgoingQueue ? "canonical desktop outgoing queue unavailable"
                                                                   : "canonical desktop Doc unavailable");
          },
          [](const CanonicalError::NoPayload& none) {
            return fmt::format("canonical desktop {} event has no payload",
                               none.event == CanonicalError::NoPayload::Event::History ? "history" : "text");
          },
          [](const CanonicalError::History& history) {
            return fmt::format("canonical desktop history: {}", varkel_core::yrs_map::message(history.error));
          },
          [](const varkel_core::yrs_map::ModelError& model) { return varkel_core::yrs_map::message(model); },
          [](const varkel_core::yrs_map::canonical_rollback::RollbackError& rollback) {
            return varkel_core::yrs_map::canonical_rollback::message(rollback);
          },
          [](const SendError& send) { return message(send); },
      },
      error.cause);
  // A failed resend is appended to the first cause, as in "canonical desktop history event has no
  // payload; canonical desktop outgoing channel closed".
  if (error.resend) text = fmt::format("{}; {}", text, message(*error.resend));
  return text;
}

// Reads the writer without advancing it: observed_seq goes out as it stands at the time of the
// call.
std::expected<varkel_client::realtime::ClientYrsEnvelope, EnvelopeError> canonical_client_envelope(
    std::span<const std::uint8_t> update, const board_load::CanonicalWriter& writer, std::uint64_t schema_version) {
  // Must come before the cast, which narrows 64 bits to a signed 32. The limit itself is refused
  // too.
  if (schema_version >= kWireSchemaLimit) {
    return std::unexpected(EnvelopeError{schema_version});
  }
  varkel_client::realtime::ClientYrsEnvelope envelope;
  envelope.schema_version = static_cast<std::int32_t>(schema_version);
  envelope.base_generation = writer.base_generation;
  envelope.observed_seq = writer.observed_seq;
  envelope.writer_client_id = writer.writer_client_id;
  envelope.update_b64 = varkel_client::realtime::base64_encode(update);
  return envelope;
}

// Needs a replica and an enabled writer. A schema version that can't be read counts as no, and so
// does any version other than 2, such as 3.
bool canonical_text_v2(const board_load::BoardHost& board) {
  if (!board.replica || !board.canonical_writer || !board.canonical_writer->writer_enabled) return false;
  const auto version = board.replica->schema_version();
  return version && *version == 2;
}

}  // namespace varkel_session::canonical
