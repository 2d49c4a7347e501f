/*
 * Computes with axis-aligned boxes: placing a local box in the world, testing points and overlaps,
 * and merging. Placement scales about the local origin, then moves; rotation turns the result
 * about its own centre.
 */
#include <varkel_core/components/bounds.hpp>

#include <cmath>
#include <limits>

namespace varkel_core::components::bounds {

Vec2 BoundingBox::center() const {
  return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
}

Vec2 BoundingBox::size() const {
  return {max.x - min.x, max.y - min.y};
}

// A negative scale swaps the edges, so they are ordered again: x from 1 to 3 at scale -2 gives -6
// to -2 before the move.
BoundingBox BoundingBox::to_world(Vec2 position, Vec2 scale) const {
  const float x0 = min.x * scale.x;
  const float x1 = max.x * scale.x;
  const float y0 = min.y * scale.y;
  const float y1 = max.y * scale.y;
  return {{std::fmin(x0, x1) + position.x, std::fmin(y0, y1) + position.y},
          {std::fmax(x0, x1) + position.x, std::fmax(y0, y1) + position.y}};
}

// Returns the upright box around the turned one. A box 4 wide and 2 high turned by 90 degrees
// becomes 2 wide and 4 high around the same centre.
BoundingBox BoundingBox::to_world_rotated(Vec2 position, Vec2 scale, float rotation) const {
  if (std::fabs(rotation) < kRotationEpsilon) return to_world(position, scale);
  const float x0 = min.x * scale.x;
  const float x1 = max.x * scale.x;
  const float y0 = min.y * scale.y;
  const float y1 = max.y * scale.y;
  const Vec2 lo{std::fmin(x0, x1), std::fmin(y0, y1)};
  const Vec2 hi{std::fmax(x0, x1), std::fmax(y0, y1)};
  const Vec2 e{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f};
  const Vec2 c{(lo.x + hi.x) * 0.5f + position.x, (lo.y + hi.y) * 0.5f + position.y};
  const float cos_r = std::cos(rotation);
  const float sin_r = std::sin(rotation);

  constexpr float kBig = std::numeric_limits<float>::max();
  // Starts inside out so that the first valid corner replaces both limits.
  BoundingBox out{{kBig, kBig}, {-kBig, -kBig}};
  const Vec2 offsets[4] = {{-e.x, -e.y}, {e.x, -e.y}, {e.x, e.y}, {-e.x, e.y}};
  for (const Vec2 o : offsets) {
    const float wx = cos_r * o.x - sin_r * o.y + c.x;
    const float wy = sin_r * o.x + cos_r * o.y + c.y;
    // fmin/fmax keep the running value when a corner is NaN.
    out.min = {std::fmin(out.min.x, wx), std::fmin(out.min.y, wy)};
    out.max = {std::fmax(out.max.x, wx), std::fmax(out.max.y, wy)};
  }
  return out;
}

// Points on an edge count as inside.
bool BoundingBox::contains_point(float x, float y) const {
  return min.x <= x && x <= max.x && min.y <= y && y <= max.y;
}

// Boxes that only touch count as intersecting.
bool BoundingBox::intersects(const BoundingBox& other) const {
  return other.max.x >= min.x && max.x >= other.min.x && other.max.y >= min.y && max.y >= other.min.y;
}

BoundingBox BoundingBox::union_with(const BoundingBox& other) const {
  return {{std::fmin(min.x, other.min.x), std::fmin(min.y, other.min.y)},
          {std::fmax(max.x, other.max.x), std::fmax(max.y, other.max.y)}};
}

}  // namespace varkel_core::components::bounds
