#pragma once
// Colour texts and the picker's hue, saturation and value: the conversions the colour section,
// the picker and the selection's colour edits share, and what the colour section shows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/kit.hpp>

namespace varkel_shell::colors {

// Hue in degrees, saturation and value in 0..1.
struct Hsv {
  float hue = 0.0F;
  float saturation = 0.0F;
  float value = 0.0F;
  friend bool operator==(const Hsv&, const Hsv&) = default;
};

struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// "#RRGGBB" in upper case from the text trimmed of white space and of every leading "#"; none
// unless exactly six hexadecimal digits remain.
[[nodiscard]] std::optional<std::string> normalize_hex(std::string_view text);
// None for a text that `normalize_hex` refuses.
[[nodiscard]] std::optional<Hsv> hex_to_hsv(std::string_view text);
// Any hue, negative or past 360, is folded into one turn; a channel that is not a number is 0.
[[nodiscard]] Rgb8 hsv_to_rgb(float hue, float saturation, float value);
[[nodiscard]] std::string hsv_to_hex(float hue, float saturation, float value);
// The colour as `kit::color_from_hex` reads it, opaque.
[[nodiscard]] kit::Rgba hex_to_rgba01(std::string_view text);
// What a text colour command carries: null for "none", else {"color": [r, g, b, 1]}.
[[nodiscard]] varkel_base::json::Json text_color_value(std::string_view color);

// Equal when only the letter case of ASCII letters differs.
[[nodiscard]] bool same_ignoring_case(std::string_view a, std::string_view b);

struct Swatch {
  std::string color;
  bool selected = false;
  friend bool operator==(const Swatch&, const Swatch&) = default;
};

// What the colour section shows: the palette in rows of nine, then the user's recent and
// custom colours that the palette does not already offer, each shown once.
struct ColorSection {
  std::vector<std::vector<Swatch>> palette_rows;
  std::vector<Swatch> custom_row;
  friend bool operator==(const ColorSection&, const ColorSection&) = default;
};

inline constexpr std::size_t kPaletteRow = 9;
// The recent colours offered; the custom colours are kept at this many too.
inline constexpr std::size_t kRecentShown = 12;

// A swatch is selected when its colour equals `current` ignoring letter case: the palettes write
// their colours in either case and the stored colour may come in the other.
[[nodiscard]] ColorSection color_section_model(std::span<const std::string_view> palette, std::string_view current,
                                               std::span<const std::string> recent, std::span<const std::string> custom);

}  // namespace varkel_shell::colors
