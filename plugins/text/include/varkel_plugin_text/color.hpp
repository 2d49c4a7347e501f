#pragma once
// Colours as the text records write and read them: the "#RRGGBB" writer (channels
// truncated), its "#RRGGBBAA" form for the records that keep alpha, and the one reader of
// hexadecimal colour text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::color {

using text_box::Rgba;

// "#" and three upper-case pairs, each channel × 255 clamped to 0..255 and cut toward zero.
[[nodiscard]] std::string write_hex(const Rgba& color);
// The same, with a fourth pair for alpha when it is below 1: the eight digits `read_hex`
// reads back as red, green, blue and alpha.
[[nodiscard]] std::string write_hex_with_alpha(const Rgba& color);

// Leading "#"s removed, an optional "+", then hexadecimal digits: the number they make and
// their count. None for an empty or non-hexadecimal rest or a value beyond 32 bits. Readers that
// count digits otherwise than `read_hex` (the shape toolbar's) start from it.
struct HexNumber {
  std::uint32_t value = 0;
  std::size_t digits = 0;
};
[[nodiscard]] std::optional<HexNumber> read_hex_number(std::string_view text);

// A byte of a number, from the given bit up, as a channel 0..1.
[[nodiscard]] float channel(std::uint32_t value, int shift);

// `read_hex_number`, then by digit count: eight are red, green,
// blue and alpha; any other count is one number of at most 32 bits whose low 24 bits are
// 0xRRGGBB, with alpha 1 ("FF" is blue). None for an empty or non-hexadecimal rest or a
// value beyond 32 bits.
[[nodiscard]] std::optional<Rgba> read_hex(std::string_view text);

}  // namespace varkel_plugin_text::color
