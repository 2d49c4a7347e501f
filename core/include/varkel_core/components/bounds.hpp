#pragma once
// An entity's local extent (component type "bounds") and the box arithmetic the engine
// does with it. All results are 32-bit float arithmetic in a fixed order, so that they
// agree to the last bit wherever they are computed.
#include <varkel_core/vec2.hpp>

namespace varkel_core::components::bounds {

struct BoundingBox {
  Vec2 min;
  Vec2 max;

  [[nodiscard]] Vec2 center() const;
  [[nodiscard]] Vec2 size() const;
  // Scaled about the element's origin, then moved; rotation ignored. A negative scale
  // mirrors the box and still gives min <= max.
  [[nodiscard]] BoundingBox to_world(Vec2 position, Vec2 scale) const;
  // The axis-aligned box around the scaled box turned about its own centre, then moved.
  [[nodiscard]] BoundingBox to_world_rotated(Vec2 position, Vec2 scale, float rotation) const;
  // Edges included.
  [[nodiscard]] bool contains_point(float x, float y) const;
  // Touching boxes intersect.
  [[nodiscard]] bool intersects(const BoundingBox& other) const;
  // A NaN on one side gives the other side's value.
  [[nodiscard]] BoundingBox union_with(const BoundingBox& other) const;

  // All four floats equal: a box holding a NaN equals no box.
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// Below this rotation (radians) a turned box is taken as unturned.
inline constexpr float kRotationEpsilon = 0.001f;

}  // namespace varkel_core::components::bounds

namespace varkel_core::components {
using bounds::BoundingBox;
}
