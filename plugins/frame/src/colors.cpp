/*
 * Converts colours, patterns and opacities between their text or percentage form and the values a
 * frame holds. Stored and toolbar colours share the hexadecimal reader and the channel unpacking
 * but differ in how they treat length: the stored form takes the number as it stands, the toolbar
 * form doubles short digits first. Parsers return none for unusable input, which apply_color
 * treats as nothing given.
 */
#include <varkel_plugin_frame/colors.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_frame::colors {
namespace {

// Indexed by the numeric value of LineElementPattern in both directions, so the order here must
// match the enum.
constexpr std::array<std::string_view, 4> kPatternNames = {"solid", "dashed", "dotted", "wavy"};

// Only the first argument is folded, and only its ASCII letters; the second must already be lower
// case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::optional<std::uint32_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<std::uint32_t> hex_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = hex_digit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
    // Checked after every digit, so the 64-bit value can't wrap however long the text is. Leading
    // zeros cost nothing, while "100000000" is refused.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

float channel(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

// The lowest byte is alpha when present, which moves the colours up by eight bits: 0xFF000080 is
// red at alpha 128/255, while 0xFF0000 is opaque red.
Rgba from_number(std::uint32_t value, bool with_alpha) {
  if (with_alpha) return {channel(value, 24), channel(value, 16), channel(value, 8), channel(value, 0)};
  return {channel(value, 16), channel(value, 8), channel(value, 0), 1.0f};
}

std::string_view without_hashes(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<Rgba> parse_hex_color(std::string_view text) {
  if (equals_ignoring_case(text, "none")) return std::nullopt;
  const std::string_view stripped = without_hashes(text);
  std::string_view digits = stripped;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto value = hex_number(digits);
  if (!value) return std::nullopt;
  // The length decides, not the value, and a "+" counts towards it. "#FFF" is 0x000FFF here: red
  // 0, green 15/255, blue 1.
  return from_number(*value, stripped.size() > 6);
}

std::optional<Rgba> parse_hex_color(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return parse_hex_color(value->get_ref<const std::string&>());
}

std::optional<Rgba> parse_toolbar_color(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string_view digits = without_hashes(value->get_ref<const std::string&>());
  std::string expanded;
  if (digits.size() == 3 || digits.size() == 4) {
    // "#1AF" becomes "11AAFF". The text "none" also has four characters and gets this far, but
    // hex_number then refuses its letters.
    for (const char c : digits) expanded.append(2, c);
  } else if (digits.size() == 6 || digits.size() == 8) {
    expanded = digits;
  } else {
    return std::nullopt;
  }
  const auto number = hex_number(expanded);
  if (!number) return std::nullopt;
  return from_number(*number, expanded.size() == 8);
}

std::string rgba_to_hex(const Rgba& color) {
  const auto byte = [](float c) {
    // Alpha is left out of the text; alpha_to_percent gives it separately. A channel of 0.5 is
    // 127.5, rounded to 128 and written "80".
    return static_cast<unsigned>(std::clamp(std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f), 0.0f, 255.0f));
  };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(color[0]), byte(color[1]), byte(color[2]));
}

bool is_none_color(const Json* value) {
  return value != nullptr && value->is_string() && equals_ignoring_case(value->get_ref<const std::string&>(), "none");
}

std::optional<LineElementPattern> parse_line_pattern(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  // Starts after "solid", which is the fallback anyway. The match is exact, so "Dashed" gives
  // Solid.
  for (std::size_t i = 1; i < kPatternNames.size(); ++i) {
    if (*value == kPatternNames[i]) return static_cast<LineElementPattern>(i);
  }
  return LineElementPattern::Solid;
}

std::string_view pattern_to_str(LineElementPattern pattern) {
  const auto index = static_cast<std::size_t>(pattern);
  // A value outside the table is written as "solid" rather than read past its end.
  return kPatternNames[index < kPatternNames.size() ? index : 0];
}

std::optional<float> opacity_from_percent(const Json* value) {
  const auto percent = varkel_core::tagged_json::count(value);
  if (!percent) return std::nullopt;
  return static_cast<float>(std::min<std::uint64_t>(*percent, 100)) / 100.0f;
}

void apply_color(Rgba& target, const std::optional<Rgba>& color, bool none, const std::optional<float>& opacity) {
  if (color) {
    target = {(*color)[0], (*color)[1], (*color)[2], opacity.value_or((*color)[3])};
  } else if (none) {
    // Red, green and blue are kept, so a later opacity brings the same colour back. An opacity
    // sent together with "none" is ignored.
    target[3] = 0.0f;
  } else if (opacity) {
    target[3] = *opacity;
  }
}

int alpha_to_percent(float alpha) { return static_cast<int>(std::round(std::clamp(alpha, 0.0f, 1.0f) * 100.0f)); }

}  // namespace varkel_plugin_frame::colors
