#pragma once
// Case mapping of user-visible text: every filter and every initial compares and shows text as
// the root locale maps it, whatever the machine's locale (a German "ß" upper-cases to "SS").
#include <string>
#include <string_view>

namespace varkel_shell::text {

// Full Unicode mappings of UTF-8 text; an invalid byte becomes U+FFFD.
[[nodiscard]] std::string lower(std::string_view utf8);
[[nodiscard]] std::string upper(std::string_view utf8);

}  // namespace varkel_shell::text
