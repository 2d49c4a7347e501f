#pragma once
#include <string_view>

namespace varkel_base::utf8 {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid(std::string_view bytes);

}  // namespace varkel_base::utf8
