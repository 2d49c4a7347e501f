#pragma once
// The one reader of colours as they come in records and plugin settings: hex texts, a few
// names, 0xRRGGBB numbers and {"r", "g", "b", "a"} objects.
#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include <varkel_base/json.hpp>

namespace varkel_utils {

// Red, green, blue, alpha; normally in 0..1 (object channels are taken unscaled).
using Rgba = std::array<float, 4>;

// Why a value is no colour; `input` quotes it (a number as JSON, a text as it stands).
struct ColorError {
  enum class Kind : std::uint8_t {
    Format,          // neither a number, a text nor an object
    NumberRange,     // an integer of more than 32 bits
    Number,          // a negative or fractional number
    HexLength,       // a text that is no name and not 6 or 8 hex digits
    Hex,             // 6 or 8 characters that are not all hex digits
  };
  Kind kind = Kind::Format;
  std::string input;
  friend bool operator==(const ColorError&, const ColorError&) = default;
};

// "Invalid color format", "Numeric color out of range: 4294967296", "Invalid numeric
// color: -1", "Invalid hex color length: #f00 (expected RRGGBB or RRGGBBAA)", "Invalid hex
// color: #GG0000".
[[nodiscard]] std::string message(const ColorError& error);

// An absent value is opaque black. Nothing is logged: the caller picks its fallback.
[[nodiscard]] std::expected<Rgba, ColorError> parse_color(const varkel_base::json::Json* value);

}  // namespace varkel_utils
