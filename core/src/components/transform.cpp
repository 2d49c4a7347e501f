/*
 * Maps a point into a transform's own frame by subtracting the position, rotating by minus the
 * rotation, then dividing by the scale.
 */
#include <varkel_core/components/transform.hpp>

#include <cmath>

namespace varkel_core::components::transform {

Vec2 Transform::inverse_transform_point(float x, float y) const {
  const float cos_r = std::cos(rotation);
  const float sin_r = std::sin(rotation);
  const float dx = x - position.x;
  const float dy = y - position.y;
  return {(cos_r * dx + sin_r * dy) / scale.x, (-sin_r * dx + cos_r * dy) / scale.y};
}

}  // namespace varkel_core::components::transform
