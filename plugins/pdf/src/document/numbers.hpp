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

// The length in bytes of the UTF-8 whitespace character (any of Unicode's White_Space) at the
// start of the text; 0 when it starts with anything else.
[[nodiscard]] inline std::size_t whitespace_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
  const unsigned b0 = byte(0);
  if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
  if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && byte(1) == 0x80 && (byte(2) <= 0x8A || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF) &&
      byte(2) >= 0x80) {
    return 3;  // U+2000–U+200A, U+2028, U+2029, U+202F
  }
  if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Pieces between commas and whitespace, in order, empty ones dropped.
template <typename F>
void for_each_piece(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    while (i < text.size() && text[i] != ',' && whitespace_length(text.substr(i)) == 0) ++i;
    if (i > start) f(text.substr(start, i - start));
    if (i < text.size()) i += text[i] == ',' ? 1 : whitespace_length(text.substr(i));
  }
}

// Whitespace trimmed from both ends.
[[nodiscard]] inline std::string_view trim(std::string_view text) {
  while (const std::size_t n = whitespace_length(text)) text.remove_prefix(n);
  for (;;) {
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= text.size(); ++k) {
      if (whitespace_length(text.substr(text.size() - k)) == k) n = k;
    }
    if (n == 0) return text;
    text.remove_suffix(n);
  }
}

}  // namespace varkel_plugin_pdf::document::numbers
