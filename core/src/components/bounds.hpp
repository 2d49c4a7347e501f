#pragma once
// An entity's local extent (component type "bounds").
#include "vec2.hpp"

namespace varkel_core::components::bounds {

struct BoundingBox {
  Vec2 min;
  Vec2 max;
};

}  // namespace varkel_core::components::bounds

namespace varkel_core::components {
using bounds::BoundingBox;
}
