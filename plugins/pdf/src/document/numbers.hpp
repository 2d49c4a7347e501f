#pragma once
// Number reading shared by the page document's readers.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace varkel_plugin_pdf::document::numbers {

// A 64-bit value stored in 32 bits; out of range it becomes an infinity rather than
// undefined behaviour.
[[nodiscard]] inline float narrow(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The whole text as a decimal number with an optional sign; infinities and not-a-number
// spelled out do not read, and a value too large for 64 bits reads as an infinity.
[[nodiscard]] inline std::optional<double> read_f64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is infinite. Tell them apart by the exponent's sign.
    const auto e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

[[nodiscard]] inline std::optional<float> read_f32(std::string_view text) {
  const auto value = read_f64(text);
  if (!value) return std::nullopt;
  return narrow(*value);
}

[[nodiscard]] inline bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',';
}

// Whitespace trimmed from both ends.
[[nodiscard]] inline std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace varkel_plugin_pdf::document::numbers
