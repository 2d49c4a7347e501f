#pragma once
// The connectors' per-frame world system. For now it drives the labels: double-clicks become
// labels, and labels whose editing ended are removed when left blank (at once, or once their
// text is no longer edited).
#include <varkel_core/systems/world_system.hpp>

namespace varkel_plugin_line::system {

class LineSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(varkel_core::world::VoskWorld& world, varkel_core::preview::PreviewState& preview) override;
};

}  // namespace varkel_plugin_line::system
