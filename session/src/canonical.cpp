#include <varkel_session/canonical.hpp>

#include <fmt/format.h>

#include <varkel_client/realtime/base64.hpp>

namespace varkel_session::canonical {

std::string message(const EnvelopeError& error) {
  return fmt::format("canonical schema version {} exceeds wire range", error.schema_version);
}

std::expected<varkel_client::realtime::ClientYrsEnvelope, EnvelopeError> canonical_client_envelope(
    std::span<const std::uint8_t> update, const board_load::CanonicalWriter& writer, std::uint64_t schema_version) {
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

bool canonical_text_v2(const board_load::BoardHost& board) {
  if (!board.replica || !board.canonical_writer || !board.canonical_writer->writer_enabled) return false;
  const auto version = board.replica->schema_version();
  return version && *version == 2;
}

}  // namespace varkel_session::canonical
