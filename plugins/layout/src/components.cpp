/*
 * Turns the alignment enums into their text names by using the enum value as an index into a fixed
 * table.
 */
#include <varkel_plugin_layout/components.hpp>

#include <array>

namespace varkel_plugin_layout::components {
namespace {

// A value beyond the table yields the first name, "start", instead of reading out of bounds.
template <std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, std::uint8_t index) {
  return names[index < N ? index : 0];
}

}  // namespace

std::string_view justify_name(Justify justify) {
  // The order must follow the enumerators' numeric values, since a reordered enum would silently
  // return the wrong names.
  static constexpr std::array<std::string_view, 6> kNames{"start",         "center",       "end",
                                                          "space-between", "space-around", "space-evenly"};
  return name_in(kNames, static_cast<std::uint8_t>(justify));
}

std::string_view align_name(Align align) {
  static constexpr std::array<std::string_view, 3> kNames{"start", "center", "end"};
  return name_in(kNames, static_cast<std::uint8_t>(align));
}

std::string_view align_content_name(AlignContent align) {
  static constexpr std::array<std::string_view, 6> kNames{"start",         "center",       "end",
                                                          "space-between", "space-around", "stretch"};
  return name_in(kNames, static_cast<std::uint8_t>(align));
}

}  // namespace varkel_plugin_layout::components
