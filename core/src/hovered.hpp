#pragma once
// The element under the pointer, as the select tool last saw it.
#include <optional>

#include "entity.hpp"
#include "vec2.hpp"

namespace varkel_core::hovered {

struct HoveredEntity {
  std::optional<entity::EntityId> entity;
  Vec2 world_position;
  float zoom = 0.0f;
};

}  // namespace varkel_core::hovered
