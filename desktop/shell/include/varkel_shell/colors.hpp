#pragma once
// The colour picker's conversions between the toolbar's "#RRGGBB" texts, hue-saturation-value
// triples and the 0..1 channels text colours are sent in.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varkel_shell {

// Hue in degrees, saturation and value in 0..1.
struct Hsv {
  float h = 0.0F;
  float s = 0.0F;
  float v = 0.0F;
  friend bool operator==(const Hsv&, const Hsv&) = default;
};

// Blanks trimmed, leading "#"s dropped, then exactly six hexadecimal digits: "#" and the
// digits in upper case; else none.
[[nodiscard]] std::optional<std::string> normalize_hex(std::string_view text);
[[nodiscard]] std::optional<Hsv> hex_to_hsv(std::string_view text);
// Any hue, negative ones too, wraps into 0..360; channels rounded half away from zero.
[[nodiscard]] std::array<std::uint8_t, 3> hsv_to_rgb(float h, float s, float v);
[[nodiscard]] std::string hsv_to_hex(float h, float s, float v);
// Red, green and blue of the text as the swatches read it, and alpha 1.
[[nodiscard]] std::array<float, 4> hex_to_rgba01(std::string_view text);

}  // namespace varkel_shell
