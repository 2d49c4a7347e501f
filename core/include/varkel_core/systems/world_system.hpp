#pragma once
// A plugin's per-frame work on the board world, run by the render host in the order the
// systems were added.
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::systems {

class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  // One frame of the system's work.
  virtual void update(world::VoskWorld& world, preview::PreviewState& preview) = 0;
};

}  // namespace varkel_core::systems
