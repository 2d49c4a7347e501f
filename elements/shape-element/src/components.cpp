/*
 * Measures shapes in local space around the origin, from a Geometry's kind and its numbers a and
 * b. bounds gives one width and height, while tight_local_bounds gives a box that need not be
 * symmetric. Polygons and the star run their corners through MinMax; the other kinds use direct
 * formulas. For Circle and Ellipse the numbers are half extents, for the rest full sizes.
 */
#include <varkel_plugin_shape_element/components.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace varkel_plugin_shape_element::components {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The box starts inside out at infinity, so the first add sets all four sides; callers return
// early when there is no corner to add.
struct MinMax {
  LocalBounds box{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  void add(float x, float y) {
    box.min_x = std::min(box.min_x, x);
    box.min_y = std::min(box.min_y, y);
    box.max_x = std::max(box.max_x, x);
    box.max_y = std::max(box.max_y, y);
  }
};

LocalBounds star_bounds(float hw, float hh) {
  if (hw <= 0.0f || hh <= 0.0f) return {};
  const float m = std::min(hw, hh);
  MinMax out;
  for (int i = 0; i < 10; ++i) {
    const float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 5.0f - std::numbers::pi_v<float> / 2.0f;
    const float radius = i % 2 == 0 ? m : 0.382f * m;
    out.add(std::cos(angle) * radius * (hw / m), std::sin(angle) * radius * (hh / m));
  }
  return out.box;
}

}  // namespace

LocalBounds polygon_tight_bounds(std::uint32_t count, float width, float height, float start_angle) {
  const float hw = std::max(width, 0.0f) / 2.0f;
  const float hh = std::max(height, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f || count == 0) return {};
  MinMax out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const float theta = static_cast<float>(i) * kTwoPi / static_cast<float>(count) + start_angle;
    out.add(hw * std::cos(theta), hh * std::sin(theta));
  }
  return out.box;
}

std::array<float, 2> Geometry::bounds() const {
  switch (kind) {
    case ShapeKind::Circle: return {2.0f * a, 2.0f * a};
    case ShapeKind::Ellipse: return {2.0f * a, 2.0f * b};
    // Twice the farther reach of the tight box on each axis: 1.13 * hw to either side is 1.13 * a.
    case ShapeKind::Cloud: return {a * 1.13f, b * 0.86f};
    default: return {a, b};
  }
}

LocalBounds Geometry::tight_local_bounds() const {
  const float hw = a / 2.0f, hh = b / 2.0f;
  switch (kind) {
    case ShapeKind::Circle: return {-a, -a, a, a};
    case ShapeKind::Ellipse: return {-a, -b, a, b};
    // Starting at -pi/2 puts the first corner at y = -hh; with height 100, y runs from -50 to
    // about 40.5.
    case ShapeKind::Pentagon: return polygon_tight_bounds(5, a, b, -1.5707964f);
    case ShapeKind::Hexagon: return polygon_tight_bounds(6, a, b, 0.0f);
    case ShapeKind::Octagon: return polygon_tight_bounds(8, a, b, 0.3926991f);
    case ShapeKind::Star: return star_bounds(hw, hh);
    case ShapeKind::Cloud: return {-1.12f * hw, -0.86f * hh, 1.13f * hw, 0.77f * hh};
    default: return {-hw, -hh, hw, hh};
  }
}

}  // namespace varkel_plugin_shape_element::components
