#pragma once
// Vote badges: during a voting session every candidate element shows a round badge at its
// top-right corner, 26 screen pixels wide at any zoom, with its vote count or a "+" to vote;
// an ended session shows the results, warmer the closer a count comes to the highest. The
// badges are local decoration read from the "voting" plugin configuration, never records.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/systems/world_system.hpp>

namespace varkel_plugin_voting {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using Rgba = std::array<float, 4>;

inline constexpr std::string_view kConfigName = "voting";
// The click action of a badge that takes votes.
inline constexpr std::string_view kVoteCast = "vote_cast";
// A session's candidate list is the service's; more than this many ids is malformed.
inline constexpr std::size_t kMaxCandidates = 100000;

struct VotingState {
  std::vector<std::uint64_t> candidate_ids;  // in order, each once
  boost::unordered_flat_map<std::uint64_t, std::uint32_t> counts;
  std::uint32_t remaining_votes = 0;
  bool active = false;
  bool ended = false;
  bool joined = false;
  bool my_finished = false;

  [[nodiscard]] bool can_vote() const { return active && joined && !my_finished && remaining_votes > 0; }
};

// The "voting" configuration read leniently: what is missing or malformed takes its default.
[[nodiscard]] VotingState parse_voting_state(const varkel_base::json::Json* config);

// On a badge circle: the candidate it stands for.
struct VotingEntity {
  EntityId candidate;
};

struct BadgeNodes {
  EntityId circle;
  EntityId label;
};

// A badge's look: fill, label text and colour, the label's font size at zoom 1, and whether
// it takes votes.
struct BadgeLook {
  Rgba fill;
  std::string label;
  Rgba label_color;
  float base_font = 14.0f;
  bool votes = false;
};
[[nodiscard]] BadgeLook badge_look(const VotingState& state, std::uint32_t count, std::uint32_t highest);

[[nodiscard]] EntityId spawn_circle(VoskWorld& world, EntityId candidate, float x, float y, float diameter,
                                    const Rgba& fill, std::optional<varkel_core::click_action::ClickAction> action);
[[nodiscard]] EntityId add_label(VoskWorld& world, EntityId circle, std::string_view text, float base_font, float zoom,
                                 const Rgba& color);

class VotingBadgeSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, varkel_core::preview::PreviewState& preview) override;

  [[nodiscard]] const VotingState& state() const { return state_; }
  [[nodiscard]] const boost::unordered_flat_map<EntityId, BadgeNodes, std::hash<EntityId>>& badges() const {
    return badges_;
  }

 private:
  struct Entry {
    EntityId candidate;
    float anchor_x = 0.0f;
    float anchor_y = 0.0f;
    std::uint32_t count = 0;
  };
  void despawn_nodes(VoskWorld& world);
  void move_badges(VoskWorld& world, float zoom);
  void rebuild(VoskWorld& world, float zoom, std::uint32_t highest);

  std::optional<std::uint64_t> config_version_;
  VotingState state_;
  std::vector<Entry> entries_;
  boost::unordered_flat_map<EntityId, BadgeNodes, std::hash<EntityId>> badges_;
  std::optional<std::uint64_t> content_signature_;
  std::uint64_t layout_signature_ = 0;
};

}  // namespace varkel_plugin_voting
