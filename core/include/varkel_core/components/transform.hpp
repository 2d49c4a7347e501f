#pragma once
// An entity's placement (component type "transform"): position, scale and rotation in
// its parent's space. Turning by r maps (x, y) to (x·cos r − y·sin r, x·sin r + y·cos r).
#include <varkel_core/vec2.hpp>

namespace varkel_core::components::transform {

struct Transform {
  Vec2 position{0.0f, 0.0f};
  Vec2 scale{1.0f, 1.0f};
  float rotation = 0.0f;  // radians
  float remaining = 0.0f;  // records leave it at 0

  // The local point that this transform maps onto the world point (x, y): rotation is
  // about the element's origin. A zero scale component gives a non-finite result.
  [[nodiscard]] Vec2 inverse_transform_point(float x, float y) const;

  // All six floats equal.
  friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace varkel_core::components::transform

namespace varkel_core::components {
using transform::Transform;
}
