#pragma once
// An entity's placement (component type "transform").
#include "vec2.hpp"

namespace varkel_core::components::transform {

struct Transform {
  Vec2 position{0.0f, 0.0f};
  Vec2 scale{1.0f, 1.0f};
  float rotation = 0.0f;  // radians
  float remaining = 0.0f;  // records leave it at 0
};

}  // namespace varkel_core::components::transform

namespace varkel_core::components {
using transform::Transform;
}
