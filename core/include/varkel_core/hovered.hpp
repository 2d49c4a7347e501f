#pragma once
// The element under the pointer, as the select tool last saw it.
#include <optional>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_core::hovered {

struct HoveredEntity {
  std::optional<entity::EntityId> entity;
  Vec2 world_position;
  float zoom = 0.0f;
};

}  // namespace varkel_core::hovered
