#pragma once
// Local commits on their way to the service: the commit record and the document update it
// carries, the per-board file of commits the service has not acknowledged yet, the commit
// message and its binary frame, and the reader of board events into world commands.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_client::realtime {

using Json = varkel_base::json::Json;

// The document update of a commit; the board's canonical glue makes it.
struct ClientYrsEnvelope {
  std::string encoding = "yrs-v1";
  std::int32_t protocol_version = 1;
  std::int32_t schema_version = 0;
  std::int64_t base_generation = 0;
  std::int64_t observed_seq = 0;
  std::uint64_t writer_client_id = 0;
  std::string update_b64;
  friend bool operator==(const ClientYrsEnvelope&, const ClientYrsEnvelope&) = default;
};

[[nodiscard]] Json envelope_to_json(const ClientYrsEnvelope& envelope);
// An object with all seven members of the right types, or the seven values as an array in
// member order; anything else reads as no envelope.
[[nodiscard]] std::optional<ClientYrsEnvelope> envelope_from_json(const Json& value);

struct OutgoingCommit {
  std::string event_type;
  std::optional<std::string> client_event_id;
  std::optional<ClientYrsEnvelope> yrs;
  Json payload;
  friend bool operator==(const OutgoingCommit&, const OutgoingCommit&) = default;
};

inline constexpr std::size_t kMaxPendingCommits = 1000;
inline constexpr std::size_t kMaxPendingBytes = std::size_t{32} << 20;

struct PendingError {
  enum class Kind : std::uint8_t {
    NoLocation,  // "no place for the pending file"
    TooMany,     // "more than 1000 pending commits"
    TooLarge,    // "pending commits take more than 33554432 bytes"
    Write,       // "pending file not written: ..."
  };
  Kind kind = Kind::Write;
  std::string detail;  // Write: the system's reason
  friend bool operator==(const PendingError&, const PendingError&) = default;
};
[[nodiscard]] std::string message(const PendingError& error);

// The file's JSON text of a queue, compact, oldest first.
[[nodiscard]] std::string pending_text(std::span<const OutgoingCommit> queue);

// A queued commit with the text of its record in the file, made once when it is queued, so
// that each save of a long queue writes the file without serializing every commit again.
struct PendingEntry {
  OutgoingCommit commit;
  std::string text;
};
[[nodiscard]] PendingEntry pending_entry(OutgoingCommit commit);
// The file's size for the queue: what save_pending_entries would write.
[[nodiscard]] std::size_t pending_bytes(std::span<const PendingEntry> queue);

// Writes the queue so that a reader sees the old file or the new one, never half of one,
// and a failed write leaves the old file as it was. An empty queue removes the file (a
// missing one is fine); a queue beyond either limit is refused without touching the file.
// On success, the bytes now on disk.
[[nodiscard]] std::expected<std::size_t, PendingError> save_pending(const std::optional<std::filesystem::path>& path,
                                                                    std::span<const OutgoingCommit> queue);
// The same from the entries' texts.
[[nodiscard]] std::expected<std::size_t, PendingError> save_pending_entries(
    const std::optional<std::filesystem::path>& path, std::span<const PendingEntry> queue);

// The elements of the file's array as commits; elements without a string "event_type" or
// without "payload" are skipped, a bad envelope only drops the envelope.
[[nodiscard]] std::vector<OutgoingCommit> load_pending(const Json& array);
// The file's queue; a missing or unreadable file, or one that is not a JSON array, is empty.
[[nodiscard]] std::vector<OutgoingCommit> read_pending(const std::filesystem::path& path);

// {"type": "commit", "event_type", "payload", "client_event_id", "session_id", "yrs"}.
[[nodiscard]] Json commit_message(const OutgoingCommit& commit, std::string_view session_id);

// [u32 big-endian n][n bytes of the message with "yrs"."update_b64" emptied][raw update],
// or nothing when the message carries no well-formed, non-empty update and goes as text.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> binary_commit_frame(const Json& message);

// The "forward" commands of every action of the events' payloads, in order. One command
// that does not read discards them all (with a warning).
[[nodiscard]] std::vector<varkel_core::world_command::WorldCommand> commands_from_events(std::span<const Json> events);

}  // namespace varkel_client::realtime
