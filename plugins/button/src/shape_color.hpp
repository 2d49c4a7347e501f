#pragma once
// The button's colours as the shape primitives hold them.
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_button {

[[nodiscard]] inline varkel_plugin_shape_element::components::ShapeColor shape_color(const components::Color& color) {
  return {color[0], color[1], color[2], color[3]};
}

}  // namespace varkel_plugin_button
