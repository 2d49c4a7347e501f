#pragma once
// The side of an element a line end is bound to. Top is the side at local +y.
#include <cstdint>

namespace varkel_plugin_line_element::binding {

enum class Side : std::uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

}  // namespace varkel_plugin_line_element::binding
