/*
 * Validation and repair both rest on first_invalid, which steps through the text with utf8proc.
 */
#include <varkel_base/utf8.hpp>

#include <utf8proc.h>

namespace varkel_base::utf8 {

bool is_valid(std::string_view bytes) { return !first_invalid(bytes); }

std::optional<std::size_t> first_invalid(std::string_view bytes) {
  const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  const auto* p = start;
  auto left = static_cast<utf8proc_ssize_t>(bytes.size());
  // Empty text skips the loop and counts as valid.
  while (left > 0) {
    utf8proc_int32_t codepoint = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(p, left, &codepoint);
    if (used <= 0 || codepoint < 0) return static_cast<std::size_t>(p - start);
    p += used;
    left -= used;
  }
  return std::nullopt;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  while (const auto bad = first_invalid(bytes)) {
    out.append(bytes.substr(0, *bad));
    out += "\xEF\xBF\xBD";
    // One byte goes at a time, so the scan resumes right behind it: E2 82 41 gives two U+FFFD and
    // then A.
    bytes.remove_prefix(*bad + 1);
  }
  out.append(bytes);
  return out;
}

}  // namespace varkel_base::utf8
