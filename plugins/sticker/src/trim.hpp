#pragma once
// Names as notes show them: without the white space around them.
#include <string>
#include <string_view>

namespace varkel_plugin_sticker::trim {

[[nodiscard]] inline std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

}  // namespace varkel_plugin_sticker::trim
