#pragma once
// 32-bit point arithmetic of the line code, in the operand order the results depend on.
#include <cmath>
#include <utility>

#include <varkel_core/vec2.hpp>

namespace varkel_plugin_line_element::vec_math {

using varkel_core::Vec2;

[[nodiscard]] inline Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
[[nodiscard]] inline Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
[[nodiscard]] inline Vec2 mul(Vec2 a, float k) { return {a.x * k, a.y * k}; }
[[nodiscard]] inline Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
[[nodiscard]] inline Vec2 neg(Vec2 a) { return {-a.x, -a.y}; }
[[nodiscard]] inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
[[nodiscard]] inline float length_squared(Vec2 a) { return a.x * a.x + a.y * a.y; }
[[nodiscard]] inline float length(Vec2 a) { return std::sqrt(length_squared(a)); }
[[nodiscard]] inline float distance(Vec2 a, Vec2 b) { return length(sub(a, b)); }
[[nodiscard]] inline float distance_squared(Vec2 a, Vec2 b) { return length_squared(sub(a, b)); }
// (0, 0) for a zero vector.
[[nodiscard]] inline Vec2 normalize(Vec2 a) {
  const float len = length(a);
  return len > 0.0f ? Vec2{a.x / len, a.y / len} : Vec2{};
}
// The cosine and sine of `angle`. Most boards turn nothing: at ±0 they are 1 and the angle
// itself, exactly what the library returns, without calling it.
[[nodiscard]] inline std::pair<float, float> cos_sin(float angle) {
  if (angle == 0.0f) return {1.0f, angle};
  return {std::cos(angle), std::sin(angle)};
}
// Turned by `angle` radians: (x cos - y sin, x sin + y cos); the cosine and sine may be given.
[[nodiscard]] inline Vec2 rotate(Vec2 a, float c, float s) { return {a.x * c - a.y * s, a.x * s + a.y * c}; }
[[nodiscard]] inline Vec2 rotate(Vec2 a, float angle) {
  const auto [c, s] = cos_sin(angle);
  return rotate(a, c, s);
}

}  // namespace varkel_plugin_line_element::vec_math
