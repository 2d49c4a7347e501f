#pragma once
// Entities that left in-place editing since the last frame; the line system drains it.
#include <vector>

#include <varkel_core/entity.hpp>

namespace varkel_core::components::exited_interactive {

struct ExitedInteractive {
  std::vector<entity::EntityId> entities;
};

}  // namespace varkel_core::components::exited_interactive
