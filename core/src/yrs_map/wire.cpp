/*
 * Splits a byte stream into length-prefixed frames and decodes each into an update envelope,
 * reading integers as big-endian. Decoding is all or nothing: the first bad frame returns an error
 * and drops the envelopes before it, while an empty stream gives an empty list.
 */
#include <varkel_core/yrs_map/wire.hpp>

#include <boost/endian/conversion.hpp>

#include <varkel_base/utf8.hpp>

namespace varkel_core::yrs_map::wire {

namespace {

// One version byte, a u64 at 1, a u32 at 9, the id length at 13 and the update length at 17.
constexpr std::size_t kHeader = 21;

using boost::endian::load_big_u32;
using boost::endian::load_big_u64;

}  // namespace

std::expected<std::vector<UpdateEnvelope>, std::string> decode_stream(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxStreamBytes) return std::unexpected(std::string("update stream too large"));
  std::vector<UpdateEnvelope> envelopes;
  while (!bytes.empty()) {
    if (bytes.size() < 4) return std::unexpected(std::string("truncated frame length"));
    const std::uint32_t length = load_big_u32(bytes.data());
    // Subtracting on the left cannot underflow after the check above, whereas adding 4 to a 32-bit
    // length could wrap.
    if (bytes.size() - 4 < length) return std::unexpected(std::string("truncated frame body"));
    const auto body = bytes.subspan(4, length);
    bytes = bytes.subspan(4 + std::size_t{length});

    if (body.size() < kHeader || body[0] != 1) {
      return std::unexpected(std::string("invalid update envelope version/length"));
    }
    // Widened to 64 bits so that the sum below cannot wrap. The lengths must fill the body
    // exactly: an id of 4 and an update of 5 need 30 bytes.
    const std::uint64_t id_length = load_big_u32(body.data() + 13);
    const std::uint64_t update_length = load_big_u32(body.data() + 17);
    if (body.size() != kHeader + id_length + update_length) {
      return std::unexpected(std::string("update envelope length mismatch"));
    }
    const std::string_view id(reinterpret_cast<const char*>(body.data() + kHeader), id_length);
    if (!varkel_base::utf8::is_valid(id)) return std::unexpected(std::string("client_event_id is not UTF-8"));
    const auto update = body.subspan(kHeader + id_length);
    envelopes.push_back(UpdateEnvelope{std::string(id), {update.begin(), update.end()},
                                       load_big_u64(body.data() + 1),
                                       load_big_u32(body.data() + 9)});
  }
  return envelopes;
}

}  // namespace varkel_core::yrs_map::wire
