#pragma once
// The service's stream of confirmed document updates: length-prefixed binary frames,
// each an envelope around one update.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace varkel_core::yrs_map::wire {

struct UpdateEnvelope {
  std::string client_event_id;
  std::vector<std::uint8_t> update;
  std::uint64_t seq = 0;
  std::uint32_t envelope_word = 0;  // carried along, interpreted by nobody
};

// A single call refuses streams larger than this: the bytes come from the network.
inline constexpr std::size_t kMaxStreamBytes = std::size_t{256} << 20;

struct StreamError {
  enum class Kind : std::uint8_t {
    TooLarge,                // "update stream too large"
    TruncatedLength,         // "truncated frame length"
    TruncatedBody,           // "truncated frame body"
    BadEnvelope,             // "invalid update envelope version/length"
    EnvelopeLengthMismatch,  // "update envelope length mismatch"
    ClientEventIdNotUtf8,    // "client_event_id is not UTF-8"
  };
  Kind kind = Kind::TooLarge;
  friend bool operator==(const StreamError&, const StreamError&) = default;
};

[[nodiscard]] std::string message(const StreamError& error);

// Splits the stream into envelopes in order. The first bad frame fails the whole call.
[[nodiscard]] std::expected<std::vector<UpdateEnvelope>, StreamError> decode_stream(
    std::span<const std::uint8_t> bytes);

}  // namespace varkel_core::yrs_map::wire
