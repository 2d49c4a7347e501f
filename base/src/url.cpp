/*
 * Escapes text byte by byte, so a multi-byte character becomes several escapes.
 */
#include <varkel_base/url.hpp>

#include <iterator>

#include <fmt/format.h>

namespace varkel_base::url {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // As a signed char, 0xC3 would be negative and not format as C3; é becomes %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      out += c;
    } else {
      fmt::format_to(std::back_inserter(out), "%{:02X}", byte);
    }
  }
  return out;
}

}  // namespace varkel_base::url
