#pragma once
// The canonical board's document glue that its edits share: the envelope each document
// update travels in, whether native structural text editing applies, and the edits the
// event callback holds back until the actor writes them into the document.
#include <cstdint>
#include <deque>
#include <expected>
#include <span>
#include <string>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_session/board_load.hpp>

namespace varkel_session::canonical {

using varkel_base::json::Json;

// Versions from here on do not fit the envelope's 32-bit field.
inline constexpr std::uint64_t kWireSchemaLimit = std::uint64_t{1} << 31;

struct EnvelopeError {
  std::string text;
};

// "yrs-v1", protocol 1, the writer's identity and the update in padded standard base64.
[[nodiscard]] std::expected<varkel_client::realtime::ClientYrsEnvelope, EnvelopeError> canonical_client_envelope(
    std::span<const std::uint8_t> update, const board_load::CanonicalWriter& writer, std::uint64_t schema_version);

// A replica at schema version 2 with an enabled writer.
[[nodiscard]] bool canonical_text_v2(const board_load::BoardHost& board);

// A "world_commit" of a canonical board, waiting for the actor's local commit step.
struct ShadowCommit {
  std::string board_id;
  Json payload;
};
// Every board's held-back edits in emission order.
using ShadowCommits = std::deque<ShadowCommit>;

}  // namespace varkel_session::canonical
