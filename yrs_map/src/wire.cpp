/*
 * Splits a byte stream of length-prefixed frames into update envelopes and gives each decoding
 * error a fixed text. `decode_stream` consumes one frame per round: a 4-byte big-endian length,
 * then a body made of a fixed header, the client event id and the update bytes. The first bad
 * frame ends the call with its error, and envelopes decoded before it are dropped. An empty stream
 * gives an empty list.
 */
#include <varkel_core/yrs_map/wire.hpp>

#include <boost/endian/conversion.hpp>

#include <varkel_base/utf8.hpp>

namespace varkel_core::yrs_map::wire {

namespace {

// A version byte, an 8-byte number at offset 1 and 4-byte numbers at 9, 13 and 17: 1 + 8 + 3 * 4 =
// 21.
constexpr std::size_t kHeader = 21;

using boost::endian::load_big_u32;
using boost::endian::load_big_u64;

std::unexpected<StreamError> fail(StreamError::Kind kind) { return std::unexpected(StreamError{kind}); }

}  // namespace

std::string message(const StreamError& error) {
  using Kind = StreamError::Kind;
  switch (error.kind) {
    case Kind::TooLarge: return "update stream too large";
    case Kind::TruncatedLength: return "truncated frame length";
    case Kind::TruncatedBody: return "truncated frame body";
    case Kind::BadEnvelope: return "invalid update envelope version/length";
    case Kind::EnvelopeLengthMismatch: return "update envelope length mismatch";
    case Kind::ClientEventIdNotUtf8: return "client_event_id is not UTF-8";
  }
  return {};
}

std::expected<std::vector<UpdateEnvelope>, StreamError> decode_stream(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxStreamBytes) return fail(StreamError::Kind::TooLarge);
  std::vector<UpdateEnvelope> envelopes;
  while (!bytes.empty()) {
    if (bytes.size() < 4) return fail(StreamError::Kind::TruncatedLength);
    const std::uint32_t length = load_big_u32(bytes.data());
    // The size check above keeps this subtraction from wrapping; adding 4 to `length` in 32 bits
    // could overflow.
    if (bytes.size() - 4 < length) return fail(StreamError::Kind::TruncatedBody);
    const auto body = bytes.subspan(4, length);
    bytes = bytes.subspan(4 + std::size_t{length});

    if (body.size() < kHeader || body[0] != 1) return fail(StreamError::Kind::BadEnvelope);
    // Both lengths are widened to 64 bits so that their sum below cannot wrap when they are near
    // 2^32.
    const std::uint64_t id_length = load_big_u32(body.data() + 13);
    const std::uint64_t update_length = load_big_u32(body.data() + 17);
    if (body.size() != kHeader + id_length + update_length) return fail(StreamError::Kind::EnvelopeLengthMismatch);
    const std::string_view id(reinterpret_cast<const char*>(body.data() + kHeader), id_length);
    if (!varkel_base::utf8::is_valid(id)) return fail(StreamError::Kind::ClientEventIdNotUtf8);
    const auto update = body.subspan(kHeader + id_length);
    envelopes.push_back(UpdateEnvelope{std::string(id), {update.begin(), update.end()},
                                       load_big_u64(body.data() + 1),
                                       load_big_u32(body.data() + 9)});
  }
  return envelopes;
}

}  // namespace varkel_core::yrs_map::wire
