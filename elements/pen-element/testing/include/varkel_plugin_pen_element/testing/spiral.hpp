#pragma once
// The large ink record of the tests and benchmarks: a spiral about the origin whose points
// lie 3 units apart along it and whose turns lie 12 apart.
#include <cmath>
#include <cstddef>
#include <vector>

#include <varkel_core/vec2.hpp>

namespace varkel_plugin_pen_element::testing {

[[nodiscard]] inline std::vector<varkel_core::Vec2> spiral(std::size_t points) {
  std::vector<varkel_core::Vec2> out;
  out.reserve(points);
  float angle = 1.0f;
  for (std::size_t i = 0; i < points; ++i) {
    const float r = 12.0f * angle / 6.2831853f;
    out.push_back({r * std::cos(angle), r * std::sin(angle)});
    angle += 3.0f / r;
  }
  return out;
}

}  // namespace varkel_plugin_pen_element::testing
