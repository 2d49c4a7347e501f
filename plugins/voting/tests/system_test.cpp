// The vote badges: what the "voting" configuration shows in each mode, the colours of the
// results, where a badge sits at each zoom, and when badges move instead of being rebuilt.
#include <varkel_plugin_voting/system.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text_element/components.hpp>

namespace varkel_plugin_voting {
namespace {

using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::runtime_resources::CameraZoom;
using varkel_core::components::runtime_resources::PluginConfigs;
using varkel_core::entity::SyncedId;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text_element::components::TextContent;

constexpr std::uint64_t kA = 10, kB = 11, kC = 12;  // synced ids of the three candidates

// A world with three candidate shapes, 100 units wide and centred at x = 1000, 1100 and 1200, plus
// the badge system under test. Zoom starts at 1.
struct Board {
  VoskWorld world;
  VotingBadgeSystem system;
  varkel_core::preview::PreviewState preview;

  Board() {
    world.insert_resource(PluginConfigs{});
    world.insert_resource(CameraZoom{1.0f});
    for (const std::uint64_t id : {kA, kB, kC}) {
      const EntityId shape = world.materialize_synced(SyncedId{id});
      Transform at;
      at.position = {static_cast<float>(id) * 100.0f, 0.0f};
      world.put(shape, at);
      world.put(shape, BoundingBox{{-50.0f, -50.0f}, {50.0f, 50.0f}});
    }
  }
  EntityId shape(std::uint64_t id) const { return *world.lookup_synced(SyncedId{id}); }
  // Runs one frame straight away, so the badges already reflect the new configuration when this
  // returns.
  void configure(std::string_view voting) {
    world.resource_mut<PluginConfigs>()->set("voting", Json::parse(voting));
    frame();
  }
  void frame() { system.update(world, preview); }
  // Empty when the candidate has no badge. The helpers below dereference it unchecked, so a test
  // should first make sure the badge exists.
  std::optional<BadgeNodes> badge(std::uint64_t id) const {
    const auto it = system.badges().find(shape(id));
    return it != system.badges().end() ? std::optional(it->second) : std::nullopt;
  }
  std::string label(std::uint64_t id) const { return world.get<TextContent>(badge(id)->label)->text; }
  const Fill& fill(std::uint64_t id) const { return *world.get<Fill>(badge(id)->circle); }
  // A badge takes votes exactly when its circle carries a ClickAction.
  bool votes(std::uint64_t id) const { return world.get<ClickAction>(badge(id)->circle) != nullptr; }
};

constexpr const char* kActive =
    R"({"status": "active", "myStatus": "joined", "votesPerParticipant": 3, "myVotesUsed": 1,
        "candidateIds": ["10", "11", "12"], "counts": {"10": 2}})";

void expect_rgb(const Fill& fill, float r, float g, float b) {
  EXPECT_NEAR(fill.color.r, r, 1e-5f);
  EXPECT_NEAR(fill.color.g, g, 1e-5f);
  EXPECT_NEAR(fill.color.b, b, 1e-5f);
}

// With 1 of 3 votes used the user can still vote, so all three candidates have a badge: the
// counted one in blue with its number, the others white with a "+".
TEST(VotingBadges, AnActiveSessionShowsCountsAndPluses) {
  Board b;
  b.configure(kActive);
  ASSERT_EQ(b.system.badges().size(), 3u);
  EXPECT_EQ(b.label(kA), "2");
  expect_rgb(b.fill(kA), 0.36f, 0.40f, 0.95f);
  EXPECT_EQ(b.label(kB), "+");
  expect_rgb(b.fill(kB), 1.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(b.world.get<TextContent>(b.badge(kB)->label)->font_size, 20.0f);
  // A candidate that already has votes can be voted for again while votes remain.
  EXPECT_TRUE(b.votes(kA));
  const auto* action = b.world.get<ClickAction>(b.badge(kB)->circle);
  EXPECT_EQ(action->event.name, "vote_cast");
  EXPECT_EQ(*action->event.payload, Json::parse(R"({"candidate": "11"})"));

  // No more votes to cast: only candidates with votes, none clickable.
  for (const char* config :
       {R"({"status": "active", "myStatus": "joined", "votesPerParticipant": 3, "myVotesUsed": 3,
            "candidateIds": ["10", "11", "12"], "counts": {"10": 2}})",
        R"({"status": "active", "myStatus": "joined", "myFinished": true, "votesPerParticipant": 3,
            "candidateIds": ["10", "11", "12"], "counts": {"10": 2}})",
        R"({"status": "active", "myStatus": "left", "votesPerParticipant": 3,
            "candidateIds": ["10", "11", "12"], "counts": {"10": 2}})"}) {
    // The three configurations rule out voting in different ways: all votes used, finished early,
    // and no longer joined. In each, the zero-count candidates 11 and 12 lose their badges.
    b.configure(config);
    ASSERT_EQ(b.system.badges().size(), 1u) << config;
    EXPECT_FALSE(b.votes(kA)) << config;
  }
  // Kept to check that the entity itself is despawned, not merely dropped from the system's map.
  const EntityId circle = b.badge(kA)->circle;
  b.configure(R"({"status": "none"})");
  EXPECT_TRUE(b.system.badges().empty());
  EXPECT_FALSE(b.world.contains(circle));
  // The same text as at the start: ending a session must forget the old content, or nothing would
  // be built here.
  b.configure(kActive);
  EXPECT_EQ(b.system.badges().size(), 3u);
}

TEST(VotingBadges, ResultsAreColouredByCount) {
  Board b;
  // The highest count is 4. Candidate 10 has t = 1 and the full colour with a white label;
  // candidate 11 has t = 0.5, the halfway colour, and a label that is still dark; candidate 12 has
  // no count and is grey.
  b.configure(R"({"status": "ended", "candidateIds": ["10", "11", "12"], "counts": {"10": 4, "11": 2}})");
  expect_rgb(b.fill(kA), 0.86f, 0.24f, 0.11f);
  EXPECT_EQ(b.world.get<TextContent>(b.badge(kA)->label)->color[0], 1.0f);
  expect_rgb(b.fill(kB), 0.925f, 0.565f, 0.415f);
  EXPECT_NEAR(b.world.get<TextContent>(b.badge(kB)->label)->color[0], 0.2f, 1e-6f);
  expect_rgb(b.fill(kC), 0.62f, 0.64f, 0.70f);
  EXPECT_EQ(b.label(kC), "0");
  EXPECT_FALSE(b.votes(kA));
  // With no counts at all the highest is 0, and the results show grey zeros.
  b.configure(R"({"status": "ended", "candidateIds": ["10", "11"]})");
  EXPECT_EQ(b.label(kA), "0");
  expect_rgb(b.fill(kB), 0.62f, 0.64f, 0.70f);
}

TEST(VotingBadges, CandidateIdsAreReadCarefully) {
  Board b;
  // An entity without a synced id, to be named by its own bits. It needs a bounding box, as
  // candidates without one get no badge.
  const EntityId unsynced = b.world.spawn_empty();
  b.world.put(unsynced, BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}});
  const std::string local = std::to_string(unsynced.to_bits());
  // Two of the six entries survive: "11", taken once despite its duplicate, and the local entity.
  // The number 10 is not a string, "x" is not decimal, and "999" belongs to no synced entity and
  // is too small to be read as a local one.
  b.configure(R"({"status": "ended", "candidateIds": [10, "11", "11", "x", ")" + local +
              R"(", "999"], "counts": {"11": 1}})");
  EXPECT_EQ(b.system.badges().size(), 2u);
  EXPECT_FALSE(b.badge(kA));
  EXPECT_TRUE(b.system.badges().contains(unsynced));
  // A local id stands for itself in the payload when the entity has no synced id.
  b.configure(R"({"status": "active", "myStatus": "joined", "votesPerParticipant": 1, "candidateIds": [")" + local +
              R"("]})");
  EXPECT_EQ(*b.world.get<ClickAction>(b.system.badges().at(unsynced).circle)->event.payload,
            (Json{{"candidate", local}}));

  Json huge{{"status", "ended"}, {"candidateIds", Json::array()}};
  // Gives kMaxCandidates + 5 distinct ids followed by five repeats. The limit is reached before
  // the repeats start, so the result is cut to exactly kMaxCandidates.
  for (std::size_t i = 0; i < kMaxCandidates + 10; ++i) huge["candidateIds"].push_back(std::to_string(i % (kMaxCandidates + 5)));
  EXPECT_EQ(parse_voting_state(&huge).candidate_ids.size(), kMaxCandidates);
}

TEST(VotingBadges, BadgesKeepTheirScreenSizeAndMoveWithoutRebuilding) {
  Board b;
  // The first candidate's box tops out at (100, -50) after this move.
  b.world.get_mut<Transform>(b.shape(kA))->position = {50.0f, 0.0f};
  b.configure(R"({"status": "ended", "candidateIds": ["10"], "counts": {"10": 1}})");
  const BadgeNodes first = *b.badge(kA);
  // The corner (100, -50) moved by the inset of 7 to the left and down.
  EXPECT_EQ(b.world.get<Transform>(first.circle)->position, (varkel_core::Vec2{93.0f, -43.0f}));
  EXPECT_EQ(*b.world.get<Geometry>(first.circle), Geometry::sized(varkel_plugin_shape_element::components::ShapeKind::RoundedRect, 26.0f, 26.0f, 13.0f));
  // Fractions of the 26 unit diameter: 0.07 gives 1.82, 0.04 gives 1.04 and 0.08 gives 2.08.
  EXPECT_NEAR(b.world.get<Stroke>(first.circle)->width, 1.82f, 1e-5f);
  EXPECT_NEAR(b.world.get<Shadow>(first.circle)->offset_y, 1.04f, 1e-5f);
  EXPECT_NEAR(b.world.get<Shadow>(first.circle)->blur_radius, 2.08f, 1e-5f);
  EXPECT_EQ(*b.world.get<ZIndex>(first.circle), (ZIndex{60, 2}));

  b.world.resource_mut<CameraZoom>()->value = 2.0f;
  b.frame();
  // The same entity as before: a zoom change alone must move the badge, not replace it.
  EXPECT_EQ(b.badge(kA)->circle, first.circle);
  // At zoom 2 the inset is 3.5 world units, so the centre comes closer to the corner. The diameter
  // halves to 13 and the font size from 14 to 7.
  EXPECT_EQ(b.world.get<Transform>(first.circle)->position, (varkel_core::Vec2{96.5f, -46.5f}));
  EXPECT_FLOAT_EQ(b.world.get<Geometry>(first.circle)->a, 13.0f);
  EXPECT_FLOAT_EQ(b.world.get<TextContent>(first.label)->font_size, 7.0f);

  // Emptied first, so that the check after the frame is not met by the writes of the zoom change.
  b.world.dirty.clear();
  // The anchor goes from 100 to 100.1, which in quarter units is 400.4 and rounds to the same 400.
  b.world.get_mut<Transform>(b.shape(kA))->position.x += 0.1f;
  b.frame();
  EXPECT_TRUE(b.world.dirty.is_empty());  // jitter below a quarter unit moves nothing
  b.configure(R"({"status": "ended", "candidateIds": ["10"], "counts": {"10": 2}})");
  EXPECT_NE(b.badge(kA)->circle, first.circle);  // a count change rebuilds
  // A board reload took the badges: they are made again.
  const BadgeNodes second = *b.badge(kA);
  // Removes the circle and leaves the label. Losing either one is enough for a rebuild, although
  // configuration, positions and zoom are unchanged.
  ASSERT_TRUE(b.world.despawn(second.circle));
  b.frame();
  EXPECT_NE(b.badge(kA)->circle, second.circle);
}

}  // namespace
}  // namespace varkel_plugin_voting
