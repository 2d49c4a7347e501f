#pragma once
// Case mapping of user-visible text: every filter and every initial compares and shows text as
// the root locale maps it, whatever the machine's locale (a German "ß" upper-cases to "SS").
#include <cstddef>
#include <string>
#include <string_view>

namespace varkel_shell::text {

// The text without the blanks at either end.
[[nodiscard]] std::string_view trim_blanks(std::string_view text);

// Full Unicode mappings of UTF-8 text; an invalid byte becomes U+FFFD.
[[nodiscard]] std::string lower(std::string_view utf8);
[[nodiscard]] std::string upper(std::string_view utf8);
// Characters as a person counts them: Unicode scalars, not bytes.
[[nodiscard]] std::size_t scalar_count(std::string_view utf8);
// Well-formed UTF-8: no stray, overlong or surrogate sequence.
[[nodiscard]] bool is_utf8(std::string_view bytes);

}  // namespace varkel_shell::text
