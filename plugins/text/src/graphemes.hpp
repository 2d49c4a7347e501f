#pragma once
// Walking text by extended grapheme clusters, and the whitespace rule of the text
// routines: a cluster is whitespace when its first character has the White_Space property.
#include <cstddef>
#include <string_view>

namespace varkel_plugin_text::graphemes {

// The first character at pos and its byte length; a byte that begins no well-formed
// sequence decodes as U+FFFD of length 1.
struct Decoded {
  char32_t c = 0;
  std::size_t len = 1;
};
[[nodiscard]] Decoded decode_at(std::string_view text, std::size_t pos);

// Byte length of the cluster starting at pos (0 at the end of the text).
[[nodiscard]] std::size_t cluster_len(std::string_view text, std::size_t pos);

[[nodiscard]] bool is_white_space(char32_t c);
[[nodiscard]] inline bool is_white_space_cluster(std::string_view cluster) {
  return !cluster.empty() && is_white_space(decode_at(cluster, 0).c);
}
// A cluster holding a line feed ends its line there (CR LF is one cluster).
[[nodiscard]] inline std::size_t line_feed_in(std::string_view cluster) { return cluster.find('\n'); }

[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Calls f(pos, cluster) for every cluster of text in order.
template <typename F>
void for_each_cluster(std::string_view text, F&& f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = cluster_len(text, pos);
    f(pos, text.substr(pos, n));
    pos += n;
  }
}

// Calls f(c) for every character of text in order.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    f(d.c);
    pos += d.len;
  }
}

}  // namespace varkel_plugin_text::graphemes
