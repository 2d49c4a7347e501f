#pragma once
// Numbers in the atlas descriptions: the whole trimmed text must be the number.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varkel_plugin_text_element {

[[nodiscard]] inline std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

template <typename T>
[[nodiscard]] std::optional<T> parse_number(std::string_view text) {
  // A leading plus is accepted as a number's sign, as from_chars does not.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace varkel_plugin_text_element
