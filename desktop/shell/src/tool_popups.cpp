/*
 * Keeps slider values inside their range and percent-encodes text so that it stays one segment of
 * a URL path.
 */
#include <varkel_shell/tool_popups.hpp>

#include <algorithm>

namespace varkel_shell::tool_popups {

// std::clamp needs ordered bounds, so a max below min is raised to min.
std::int32_t slider_position(std::int32_t value, std::int32_t min, std::int32_t max) {
  return std::clamp(value, min, std::max(min, max));
}

std::string encode_segment(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  // Dots stay in ordinary names, but ".." becomes "%2E%2E", since a bare dot segment would be
  // resolved as a path step.
  const bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '_' || byte == '~' || (byte == '.' && !only_dots);
    if (kept) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace varkel_shell::tool_popups
