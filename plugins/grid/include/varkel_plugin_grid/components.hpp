#pragma once
// The entity that makes the board draw its grid.
#include <string_view>

namespace varkel_plugin_grid::components {

inline constexpr std::string_view kGridType = "grid";

// A marker without fields.
struct Grid {};

}  // namespace varkel_plugin_grid::components
