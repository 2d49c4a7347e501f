#pragma once
// A closed choice: an enum whose values are named at the edges (the views, the board's tool
// options) by a table of names in the enum's order.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace varkel_shell {

template <class E, std::size_t N>
[[nodiscard]] constexpr std::string_view choice_name(const std::array<std::string_view, N>& names, E value) {
  return names[static_cast<std::size_t>(value)];
}

// None for a name the table does not hold.
template <class E, std::size_t N>
[[nodiscard]] constexpr std::optional<E> choice_named(const std::array<std::string_view, N>& names,
                                                      std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace varkel_shell
