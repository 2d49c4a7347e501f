/*
 * Trims white space and counts or cuts UTF-8 text by scalar, working on views and byte patterns
 * without copying or decoding.
 */
#pragma once
// White space and Unicode scalars of the texts a card shows.
#include <cstddef>
#include <string>
#include <string_view>

namespace varkel_plugin_file::text_util {

[[nodiscard]] inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result points into the caller's buffer and must not outlive it; text of white space alone
// gives an empty view.
[[nodiscard]] inline std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

[[nodiscard]] inline bool blank(std::string_view text) { return trim(text).empty(); }

[[nodiscard]] inline bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

[[nodiscard]] inline std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += continuation(c) ? 0 : 1;
  return count;
}

// The first n scalars.
[[nodiscard]] inline std::string_view first_scalars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continuation(text[i])) continue;
    // Tested at the first byte of the scalar after the n wanted ones, so continuation bytes stay
    // with their scalar: "aéb" with n = 2 is cut at byte 3.
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace varkel_plugin_file::text_util
