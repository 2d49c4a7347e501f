/*
 * Converts bytes to standard base64 text and back, with the alphabet and its reverse table fixed
 * at compile time. The decoder is strict: the length must be a multiple of four, and fill is
 * accepted only at the very end.
 */
#include <varkel_client/realtime/base64.hpp>

#include <array>

namespace varkel_client::realtime {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1. The fill sign is one of them, so a '=' anywhere but
// in the final fill makes the decoder refuse the text.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. The single byte 0x4D makes the group 0x4D0000, whose
    // top two sextets are 19 and 16, so the text is "TQ==".
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t fill = 0;
    if (last) fill = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::int8_t value = 0;
      // Fill positions skip the table and add six zero bits, which keeps the group 24 bits wide.
      if (k < 4 - fill) {
        value = kValues[static_cast<unsigned char>(text[i + k])];
        if (value < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits the fill leaves over must be zero, so that every byte string has one text.
    if ((fill == 1 && (group & 0xFF) != 0) || (fill == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
    // "TQ==" has fill 2 and yields one byte, 0x4D. "TR==" was refused above, since its group
    // 0x4D1000 has bits left over.
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (fill < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (fill < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace varkel_client::realtime
