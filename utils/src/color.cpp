/*
 * Turns a colour given as a JSON value into four floats in the order red, green, blue, alpha. The
 * JSON type picks the reader: numbers and strings go to strict readers that return an error
 * quoting the input, while an object is read channel by channel and falls back to defaults instead
 * of failing.
 */
#include <varkel_utils/color.hpp>

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace varkel_utils {
namespace {

using varkel_base::json::Json;

std::expected<Rgba, ColorError> parse_number(const Json& value) {
  // Negative and fractional numbers miss this branch and end in the Number error.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    const std::uint64_t n = value.get<std::uint64_t>();
    if (n >= (std::uint64_t{1} << 32)) return std::unexpected(ColorError{ColorError::Kind::NumberRange, value.dump()});
    const auto channel = [n](int shift) { return static_cast<float>((n >> shift) & 0xFF) / 255.0f; };
    // Packed as 0xRRGGBB: 0xFF8000 gives red 1, green 128/255, blue 0. Bits 24 to 31 pass the
    // range check but are ignored, so alpha is 1 whatever they hold.
    return Rgba{channel(16), channel(8), channel(0), 1.0f};
  }
  return std::unexpected(ColorError{ColorError::Kind::Number, value.dump()});
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::expected<Rgba, ColorError> parse_text(const std::string& text) {
  // Lowered for the name lookup only; the hex reader and the errors use the text as given.
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Named {
    std::string_view name;
    Rgba rgba;
  };
  static constexpr Named kNames[] = {
      {"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}}, {"red", {1, 0, 0, 1}},
      {"green", {0, 1, 0, 1}}, {"blue", {0, 0, 1, 1}},  {"transparent", {0, 0, 0, 0}},
  };
  for (const Named& named : kNames) {
    if (lower == named.name) return named.rgba;
  }
  std::string_view hex = text;
  // Drops every leading '#'. For text with nothing else the search gives npos, which min cuts to
  // the size, leaving an empty string for the length check to refuse.
  hex.remove_prefix(std::min(hex.find_first_not_of('#'), hex.size()));
  if (hex.size() != 6 && hex.size() != 8) {
    return std::unexpected(ColorError{ColorError::Kind::HexLength, text});
  }
  // Six digits leave alpha at this 1; the length check above keeps hex[i + 1] in range.
  Rgba rgba{0, 0, 0, 1};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::unexpected(ColorError{ColorError::Kind::Hex, text});
    rgba[i / 2] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  return rgba;
}

// A channel too large for a float is no number either: colours reach the GPU as floats.
float channel_of(const Json& object, const char* key, float missing) {
  const auto it = object.find(key);
  if (it == object.end()) return missing;
  return varkel_base::json::to_f32(*it).value_or(missing);
}

}  // namespace

std::string message(const ColorError& error) {
  switch (error.kind) {
    case ColorError::Kind::Format: return "Invalid color format";
    case ColorError::Kind::NumberRange: return fmt::format("Numeric color out of range: {}", error.input);
    case ColorError::Kind::Number: return fmt::format("Invalid numeric color: {}", error.input);
    case ColorError::Kind::HexLength:
      return fmt::format("Invalid hex color length: {} (expected RRGGBB or RRGGBBAA)", error.input);
    case ColorError::Kind::Hex: return fmt::format("Invalid hex color: {}", error.input);
  }
  return "Invalid color format";
}

std::expected<Rgba, ColorError> parse_color(const Json* value) {
  // Only an absent value means opaque black; a JSON null reaches the Format error at the end.
  if (value == nullptr) return Rgba{0, 0, 0, 1};
  if (value->is_number()) return parse_number(*value);
  if (value->is_string()) return parse_text(value->get_ref<const std::string&>());
  if (value->is_object()) {
    return Rgba{channel_of(*value, "r", 0.0f), channel_of(*value, "g", 0.0f), channel_of(*value, "b", 0.0f),
                channel_of(*value, "a", 1.0f)};
  }
  return std::unexpected(ColorError{ColorError::Kind::Format, value->dump()});
}

}  // namespace varkel_utils
