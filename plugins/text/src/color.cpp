/*
 * Converts colours between four float channels in 0..1 and hex text. Writing turns channels into
 * bytes; reading parses the text into one integer plus its digit count, and that count decides how
 * the bytes are split into channels.
 */
#include <varkel_plugin_text/color.hpp>

#include <charconv>
#include <cstdint>

#include <varkel_base/hex.hpp>

#include "numeric.hpp"

namespace varkel_plugin_text::color {
namespace {

std::uint8_t truncated_byte(float channel) {
  return numeric::saturate<std::uint8_t>(channel * 255.0f);
}

}  // namespace

float channel(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFFU) / 255.0f; }

std::string write_hex(const Rgba& color) {
  return varkel_base::hex::rgb(truncated_byte(color[0]), truncated_byte(color[1]), truncated_byte(color[2]));
}

std::string write_hex_with_alpha(const Rgba& color) {
  std::string out = write_hex(color);
  // An opaque colour stays at six digits, which read_hex reads back with alpha 1.
  if (color[3] < 1.0f) varkel_base::hex::append_byte(out, truncated_byte(color[3]));
  return out;
}

std::optional<HexNumber> read_hex_number(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  // from_chars accepts no plus sign, so it is dropped here.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // The count includes leading zeros, so "#00000080" gives 8 digits although its value is only
  // 0x80.
  return HexNumber{value, text.size()};
}

std::optional<Rgba> read_hex(std::string_view text) {
  const auto number = read_hex_number(text);
  if (!number) return std::nullopt;
  const std::uint32_t value = number->value;
  if (number->digits == 8) return Rgba{channel(value, 24), channel(value, 16), channel(value, 8), channel(value, 0)};
  return Rgba{channel(value, 16), channel(value, 8), channel(value, 0), 1.0f};
}

}  // namespace varkel_plugin_text::color
