#pragma once
// A plugin's per-frame work on the board world, run by the render host in the order the
// systems were added.
#include "tools/preview.hpp"
#include "world.hpp"

namespace varkel_core::systems {

class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  // One frame of the system's work.
  virtual void update(world::VoskWorld& world, tools::preview::PreviewState& preview) = 0;
};

}  // namespace varkel_core::systems
