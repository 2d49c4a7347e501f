#pragma once
// Standard base64 (the RFC 4648 alphabet with its "=" fill), as document updates travel in
// commit envelopes and text messages. The decoder is strict: a missing fill, a character
// outside the alphabet or stray bits in the last group refuse the whole text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_client::realtime {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace varkel_client::realtime
