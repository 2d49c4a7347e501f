#pragma once
// The world system that keeps the vote badges of frames in step with their votes. Every
// board runs it, whatever its manifest names; until frames carry votes it has nothing to
// keep.
#include <varkel_core/systems/world_system.hpp>

namespace varkel_board::voting_badge {

class VotingBadgeSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(varkel_core::world::VoskWorld& /*world*/, varkel_core::preview::PreviewState& /*preview*/) override {}
};

}  // namespace varkel_board::voting_badge
