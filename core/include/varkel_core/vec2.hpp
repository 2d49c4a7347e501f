#pragma once

namespace varkel_core {

// A board position or extent: a pair of 32-bit floats.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

}  // namespace varkel_core
