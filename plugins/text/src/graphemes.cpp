/*
 * Decodes UTF-8 and finds cluster boundaries with utf8proc. cluster_len and trim_white_space both
 * step through text with decode_at, whose length is at least 1 even for malformed bytes, so their
 * loops end on any input.
 */
#include "graphemes.hpp"

#include <utf8proc.h>

namespace varkel_plugin_text::graphemes {

Decoded decode_at(std::string_view text, std::size_t pos) {
  utf8proc_int32_t c = -1;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
  const utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
  if (n <= 0 || c < 0) return {U'\uFFFD', 1};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(n)};
}

std::size_t cluster_len(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  Decoded first = decode_at(text, pos);
  std::size_t end = pos + first.len;
  // The break state must carry over from pair to pair: flag emoji join their regional indicators
  // two by two, which a single pair cannot show.
  utf8proc_int32_t state = 0;
  auto previous = static_cast<utf8proc_int32_t>(first.c);
  while (end < text.size()) {
    const Decoded next = decode_at(text, end);
    const auto c = static_cast<utf8proc_int32_t>(next.c);
    if (utf8proc_grapheme_break_stateful(previous, c, &state)) break;
    previous = c;
    end += next.len;
  }
  return end - pos;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (!is_white_space(d.c)) break;
    begin += d.len;
  }
  // UTF-8 is decoded from the front, so the end is found by remembering where the last non-space
  // character stopped. Text of whitespace alone gives an empty view.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    pos += d.len;
    if (!is_white_space(d.c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

}  // namespace varkel_plugin_text::graphemes
