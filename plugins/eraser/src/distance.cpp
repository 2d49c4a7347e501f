/*
 * Measures how far a point lies from a straight segment, by projecting onto it, and from a cubic
 * Bezier curve, by sampling it. The sample count follows the curve's control lengths, so a longer
 * curve gets more samples, up to a ceiling.
 */
#include <varkel_plugin_eraser/distance.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace varkel_plugin_eraser::distance {
namespace {

constexpr std::size_t kMinSteps = 64;
constexpr std::size_t kMaxSteps = 256;

float length(float x, float y) { return std::sqrt(x * x + y * y); }
float length(Vec2 a, Vec2 b) { return length(b.x - a.x, b.y - a.y); }

}  // namespace

float point_to_segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len_sq = dx * dx + dy * dy;
  // Also keeps the division below from dividing by zero.
  if (len_sq < 1e-10f) return length(p, a);
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len_sq, 0.0f, 1.0f);
  return length(p, {a.x + t * dx, a.y + t * dy});
}

std::size_t bezier_steps(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const double polygon = double{length(p0, c1)} + length(c1, c2) + length(c2, p3) + length(p0, p3);
  // Controls evenly spaced along a 600-unit line give 600 + 600 = 1,200, and 1,200 * 0.5 / 3 = 200
  // steps.
  const double steps = polygon * 0.5 / 3.0;
  // A length that is not finite would make the integer conversion undefined.
  if (!std::isfinite(steps)) return kMaxSteps;
  // The ceiling is applied while still a double, since a huge finite length would not fit the
  // integer.
  return std::clamp(static_cast<std::size_t>(std::min(steps, double{kMaxSteps})), kMinSteps, kMaxSteps);
}

float point_to_bezier_distance(Vec2 p, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const std::size_t n = bezier_steps(p0, c1, c2, p3);
  float least = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1.0f - t;
    const float a = u * u * u;
    const float b = 3.0f * u * u * t;
    const float c = 3.0f * u * t * t;
    const float d = t * t * t;
    const float x = a * p0.x + b * c1.x + c * c2.x + d * p3.x;
    const float y = a * p0.y + b * c1.y + c * c2.y + d * p3.y;
    const float distance = length(p.x - x, p.y - y);
    if (distance < least) least = distance;
  }
  return least;
}

}  // namespace varkel_plugin_eraser::distance
