// Where a line is drawn during a previewed drag: its effective transform and the translations
// that let it move rigidly.
#include <varkel_plugin_line_element/line_preview.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>

namespace varkel_plugin_line_element::line_preview {
namespace {

using binding::LineBinding;
using binding::LineBindingEnd;
using varkel_core::components::BoundingBox;
using varkel_core::components::Follower;
using varkel_core::components::Parent;

// A pure translation with unit scale and no turn, the only kind of move the translation helpers
// accept.
Transform at(float x, float y) { return Transform{{x, y}, {1, 1}, 0, 0}; }

// The preview starts empty. Tests that want no preview at all pass a null pointer instead.
struct PreviewFixture : ::testing::Test {
  VoskWorld world;
  PreviewState preview;
};

TEST_F(PreviewFixture, WithoutAPreviewTheLineSitsWhereItsParentsPutIt) {
  const EntityId parent = world.spawn(at(100, 0));
  const EntityId line = world.spawn(at(10, 5), Parent{parent});
  // Has a box but no transform, so the call must return nothing, not an identity.
  const EntityId loose = world.spawn(BoundingBox{});
  const auto t = resolve_effective_transform_for_line_entity(world, nullptr, line);
  ASSERT_TRUE(t);
  // The parent's 100 and the line's own 10 add up in x; the 5 in y is the line's alone.
  EXPECT_EQ(t->position, (Vec2{110, 5}));
  EXPECT_FALSE(resolve_effective_transform_for_line_entity(world, nullptr, loose));
}

TEST_F(PreviewFixture, APreviewedParentIsComposedAboutTheCentreOfItsBox) {
  // The box is lopsided on purpose of the check: its centre {10, 0} differs from the local origin,
  // so turning about the wrong point would give another position.
  const EntityId parent = world.spawn(at(100, 0), BoundingBox{{-10, -10}, {30, 10}});
  const EntityId line = world.spawn(Transform{{20, 0}, {1, 1}, 0.1f, 0}, Parent{parent});
  preview.set_transform(parent, Transform{{200, 0}, {2, 2}, 1.5707964f, 0});
  const auto t = resolve_effective_transform_for_line_entity(world, &preview, line);
  ASSERT_TRUE(t);
  // c = (10, 0): 200 + c·2 + R(90°)·((20 − 10, 0)·2) = (220, 20)
  EXPECT_NEAR(t->position.x, 220.0f, 1e-3f);
  EXPECT_NEAR(t->position.y, 20.0f, 1e-3f);
  EXPECT_EQ(t->scale, (Vec2{2, 2}));
  // Rotations add: the parent's quarter turn of 1.5707964 plus the line's own 0.1.
  EXPECT_NEAR(t->rotation, 1.6707964f, 1e-6f);
}

TEST_F(PreviewFixture, ALineDraggedWithItsTargetsMovesByTheirCommonTranslation) {
  const EntityId a = world.spawn(at(0, 0));
  const EntityId b = world.spawn(at(300, 0));
  const EntityId line = world.spawn(at(0, 0), LineBinding{LineBindingEnd{a}, LineBindingEnd{b}});
  // Each entity gets its world position shifted by {40, 25}, so the targets and the line agree on
  // one translation although their positions differ.
  for (const EntityId e : {a, b, line}) {
    preview.set_transform(e, at(world.get<Transform>(e)->position.x + 40, 25));
  }
  const LineBinding& binding = *world.get<LineBinding>(line);
  // The first call looks at the two targets, the second also takes the line into account, and the
  // third turns the result into the place where the line is drawn.
  EXPECT_EQ(preview_common_binding_translation(world, preview, binding), (Vec2{40, 25}));
  EXPECT_EQ(preview_common_line_binding_translation(world, preview, line, binding), (Vec2{40, 25}));
  EXPECT_EQ(resolve_effective_transform_for_line_entity(world, &preview, line)->position, (Vec2{40, 25}));
  // Targets moved apart: no common translation.
  preview.set_transform(b, at(500, 0));
  // One target still moves by {40, 25}, but the other now moves by {200, 0}.
  EXPECT_FALSE(preview_common_binding_translation(world, preview, binding));
  // A turned or scaled preview is no translation at all.
  preview.set_transform(a, Transform{{40, 25}, {1, 1}, 0.5f, 0});
  EXPECT_FALSE(preview_entity_translation(world, preview, a));
}

TEST_F(PreviewFixture, FollowersMoveWithTheirLeader) {
  const EntityId leader = world.spawn(at(0, 0));
  const EntityId a = world.spawn(at(10, 0), Follower{leader});
  const EntityId b = world.spawn(at(90, 0), Follower{leader});
  const EntityId line = world.spawn(at(0, 0), Follower{leader}, LineBinding{LineBindingEnd{a}, LineBindingEnd{b}});
  // Only the leader is previewed. The line and both targets have no preview of their own, so their
  // shift has to be found through the leader.
  preview.set_transform(leader, at(7, 3));
  const LineBinding& binding = *world.get<LineBinding>(line);
  EXPECT_EQ(preview_entity_translation(world, preview, a), (Vec2{7, 3}));
  EXPECT_EQ(preview_common_follower_leader_translation(world, preview, line, binding), (Vec2{7, 3}));
  // Follows no one, so one end of the mixed binding has no leader in common with the line and
  // there is no translation to share.
  const EntityId stranger = world.spawn(at(0, 0));
  const LineBinding mixed{LineBindingEnd{a}, LineBindingEnd{stranger}};
  EXPECT_FALSE(preview_common_follower_leader_translation(world, preview, line, mixed));
}

// A few overrides are compared one by one, more are hashed: both answer alike, and a
// previewed parent is found through either.
TEST_F(PreviewFixture, OverriddenEntitiesAreFoundHoweverManyThereAre) {
  // Six shapes, so that the counts below run from a single override to all of them and reach both
  // ways of looking them up.
  std::vector<EntityId> shapes;
  for (int i = 0; i < 6; ++i) shapes.push_back(world.spawn(at(float(i) * 100, 0)));
  const EntityId child = world.spawn(at(0, 0), Parent{shapes[3]});
  for (const std::size_t count : {std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{6}}) {
    preview.clear_transforms();
    for (std::size_t i = 0; i < count; ++i) preview.set_transform(shapes[i], at(float(i) * 100, 50));
    // Built afresh for each count, after the overrides have been set.
    PreviewFacts facts(world, preview);
    for (std::size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(facts.overridden(shapes[i]), i < count) << count;
    EXPECT_FALSE(facts.overridden(child));
    // The child's parent is the fourth shape, overridden from a count of 4 upwards. The child
    // itself never has an override, yet it counts as moved once its parent does.
    EXPECT_EQ(facts.moved(child), count > 3) << count;
  }
}

TEST_F(PreviewFixture, AncestorWalksEndOnACycle) {
  const EntityId a = world.spawn(at(0, 0));
  const EntityId b = world.spawn(at(0, 0), Parent{a});
  // Added after both entities exist, because a cycle can't be made while spawning: a points to b
  // and b to a.
  world.insert(a, Parent{b}).value();
  int visits = 0;
  // The predicate gives in after 100 calls, so a walk that didn't stop would fail the test instead
  // of hanging it.
  EXPECT_FALSE(entity_or_ancestor_matches(world, b, [&](EntityId) { return ++visits > 100; }));
  // One visit each for b and a; the walk ends when it would reach b again.
  EXPECT_EQ(visits, 2);
  EXPECT_TRUE(entity_or_ancestor_matches(world, b, [&](EntityId e) { return e == a; }));
}

}  // namespace
}  // namespace varkel_plugin_line_element::line_preview
