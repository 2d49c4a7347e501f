/*
 * Converts colours between hex text, HSV and RGB bytes, and builds the swatch lists of a colour
 * menu. Hex text is first normalised to a hash and six uppercase digits, and the HSV conversion
 * relies on that form. Hue is in degrees, while saturation and value run from 0 to 1. Comparisons
 * ignore ASCII case, so stored colours need not be normalised to match.
 */
#include <varkel_shell/colors.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace varkel_shell::colors {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Needs uppercase digits and two characters from the offset on, as normalize_hex leaves them. "8F"
// gives 8 * 16 + 15 = 143, about 0.56.
float pair_at(std::string_view hex, std::size_t offset) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  return static_cast<float>(digit(hex[offset]) * 16 + digit(hex[offset + 1])) / 255.0F;
}

// Rounded half away from zero into a byte; not a number gives 0.
std::uint8_t to_byte(float channel) {
  const float scaled = std::round(channel * 255.0F);
  if (std::isnan(scaled)) return 0;
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0F, 255.0F));
}

}  // namespace

// Accepts surrounding blanks and any number of leading hashes, even none: " e91e63 " becomes
// "#E91E63". Three-digit and eight-digit forms are refused.
std::optional<std::string> normalize_hex(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlank) - first + 1);
  // When the text is nothing but hashes the search gives npos, which substr would throw on; the
  // size gives an empty view instead, refused below.
  const auto digits = text.substr(std::min(text.find_first_not_of('#'), text.size()));
  if (digits.size() != 6 || !std::ranges::all_of(digits, is_hex_digit)) return std::nullopt;
  std::string out = "#";
  for (const char c : digits) out.push_back(ascii_upper(c));
  return out;
}

std::optional<Hsv> hex_to_hsv(std::string_view text) {
  const auto hex = normalize_hex(text);
  if (!hex) return std::nullopt;
  const float r = pair_at(*hex, 1);
  const float g = pair_at(*hex, 3);
  const float b = pair_at(*hex, 5);
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float d = max - min;
  float hue = 0.0F;
  // Red first, then green: a tie between them takes red's formula.
  if (d != 0.0F) {
    if (max == r)
      hue = 60.0F * std::fmod((g - b) / d, 6.0F);
    else if (max == g)
      hue = 60.0F * ((b - r) / d + 2.0F);
    else
      hue = 60.0F * ((r - g) / d + 4.0F);
  }
  // fmod keeps the sign of its input, so colours between magenta and red come out negative:
  // "#FF0080" gives about -30 and becomes about 330.
  if (hue < 0.0F) hue += 360.0F;
  return Hsv{hue, max == 0.0F ? 0.0F : d / max, max};
}

Rgb8 hsv_to_rgb(float hue, float saturation, float value) {
  // The second fmod brings negative hues into range: -30 becomes 330, then 5.5 sixths of the
  // circle.
  const float h = std::fmod(std::fmod(hue, 360.0F) + 360.0F, 360.0F) / 60.0F;
  const float c = saturation * value;
  // The inner expression is h modulo 2, less one. For h = 5.5 it is 5.5 - 4 - 1 = 0.5, so x is
  // half of c.
  const float x = c * (1.0F - std::fabs(h - 2.0F * std::trunc(h / 2.0F) - 1.0F));
  const float m = value - c;
  // Converting a NaN to int is undefined, so it takes sector 0, and to_byte later turns the NaN
  // channel into 0.
  const int sector = std::isnan(h) ? 0 : static_cast<int>(std::min(h, 6.0F));
  std::array<float, 3> rgb{};
  switch (sector) {
    case 0: rgb = {c, x, 0.0F}; break;
    case 1: rgb = {x, c, 0.0F}; break;
    case 2: rgb = {0.0F, c, x}; break;
    case 3: rgb = {0.0F, x, c}; break;
    case 4: rgb = {x, 0.0F, c}; break;
    default: rgb = {c, 0.0F, x}; break;
  }
  return Rgb8{to_byte(rgb[0] + m), to_byte(rgb[1] + m), to_byte(rgb[2] + m)};
}

std::string hsv_to_hex(float hue, float saturation, float value) {
  const auto rgb = hsv_to_rgb(hue, saturation, value);
  return fmt::format("#{:02X}{:02X}{:02X}", rgb.r, rgb.g, rgb.b);
}

kit::Rgba hex_to_rgba01(std::string_view text) { return kit::color_from_hex(text); }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

ColorSection color_section_model(std::span<const std::string_view> palette, std::string_view current,
                                 std::span<const std::string> recent, std::span<const std::string> custom) {
  ColorSection section;
  for (std::size_t start = 0; start < palette.size(); start += kPaletteRow) {
    auto& row = section.palette_rows.emplace_back();
    // The last row holds what is left over, so it may be shorter than the others.
    for (const auto entry : palette.subspan(start, std::min(kPaletteRow, palette.size() - start)))
      row.push_back(Swatch{std::string(entry), same_ignoring_case(entry, current)});
  }
  // Also looks through the row being built, so a colour both recent and custom, or repeated within
  // one list, is shown once.
  const auto offered = [&](std::string_view color) {
    return std::ranges::any_of(palette, [&](std::string_view entry) { return same_ignoring_case(entry, color); }) ||
           std::ranges::any_of(section.custom_row, [&](const Swatch& shown) { return same_ignoring_case(shown.color, color); });
  };
  const auto add = [&](std::span<const std::string> colors) {
    for (const auto& color : colors)
      if (!offered(color)) section.custom_row.push_back(Swatch{color, same_ignoring_case(color, current)});
  };
  // The limit applies before duplicates are dropped, so fewer recent colours than kRecentShown may
  // appear.
  add(recent.first(std::min(recent.size(), kRecentShown)));
  add(custom);
  return section;
}

varkel_base::json::Json text_color_value(std::string_view color) {
  // JSON null stands for no colour, as opposed to a transparent one.
  if (color == "none") return nullptr;
  const auto [r, g, b, a] = hex_to_rgba01(color);
  using varkel_base::json::from_f32;
  return varkel_base::json::Json{{"color", varkel_base::json::Json::array({from_f32(r), from_f32(g), from_f32(b), from_f32(a)})}};
}

}  // namespace varkel_shell::colors
