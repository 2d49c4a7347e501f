#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varkel_base::utf8 {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid(std::string_view bytes);

// The offset of the first byte that begins no well-formed sequence; none for valid UTF-8.
[[nodiscard]] std::optional<std::size_t> first_invalid(std::string_view bytes);

// The bytes with every byte that begins no well-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy(std::string_view bytes);

}  // namespace varkel_base::utf8
