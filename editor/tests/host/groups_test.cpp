/*
 * Checks how a group's box is computed from its members and how a provider answers geometry
 * queries from a stored box. The fixture registers a plain bounds provider for a marker component,
 * so an entity with that marker, a box and a transform has bounds. The computation reads the
 * member list from the world, unites the members' bounds and expresses the result in the group's
 * own frame.
 */
#include <varkel_editor/host/groups.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <varkel_core/components/core.hpp>

namespace varkel_editor::host::groups {
namespace {

using varkel_core::components::GroupMembers;

// Carries no data; it serves as the component type under which the provider is registered.
struct Element {};

class GroupBounds : public ::testing::Test {
 protected:
  GroupBounds() {
    bounds.register_for_component<Element>(std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
  }
  EntityId element(BoundingBox box, Transform placement) { return world.spawn(Element{}, box, placement); }

  VoskWorld world;
  BoundsProviderRegistry bounds;
};

TEST_F(GroupBounds, TheMembersUnionInTheGroupsFrame) {
  // The members cover (0, 0) to (10, 10) and (20, 5) to (30, 15), so their union in world space is
  // (0, 0) to (30, 15). Each case below maps that box through the inverse of the group's
  // transform.
  const EntityId a = element({{0, 0}, {10, 10}}, Transform{{0, 0}});
  const EntityId b = element({{0, 0}, {10, 10}}, Transform{{20, 5}});
  struct Case {
    const char* what;
    Transform group;
    BoundingBox expected;
  };
  const float half_pi = std::numbers::pi_v<float> / 2;
  const Case cases[] = {
      {"plain: shifted", Transform{{5, 5}}, {{-5, -5}, {25, 10}}},
      {"scaled: divided by the scale", Transform{{0, 0}, {2, 4}}, {{0, 0}, {15, 3.75f}}},
      {"a zero scale counts as one", Transform{{0, 0}, {0, 1}, 0.5f}, {}},
      {"turned a quarter: axes swap", Transform{{0, 0}, {1, 1}, half_pi}, {{0, -30}, {15, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EntityId group = world.spawn(c.group, GroupMembers{{a, b}});
    const auto box = compute_group_bounds(world, bounds, group);
    ASSERT_TRUE(box);
    // An expected box left at its default means that only finiteness is checked; dividing by the
    // zero scale would give infinity or NaN.
    if (c.expected == BoundingBox{}) {
      EXPECT_TRUE(std::isfinite(box->min.x) && std::isfinite(box->max.y));
      continue;
    }
    // The quarter turn is not exact in float, hence a tolerance.
    EXPECT_NEAR(box->min.x, c.expected.min.x, 1e-4);
    EXPECT_NEAR(box->min.y, c.expected.min.y, 1e-4);
    EXPECT_NEAR(box->max.x, c.expected.max.x, 1e-4);
    EXPECT_NEAR(box->max.y, c.expected.max.y, 1e-4);
  }
}

// A missing list, a member without bounds and a member already despawned all lead to no box, not
// to an empty one.
TEST_F(GroupBounds, NoneWithoutMembersThatHaveBounds) {
  const EntityId without_list = world.spawn(Transform{});
  EXPECT_FALSE(compute_group_bounds(world, bounds, without_list));
  const EntityId unbounded = world.spawn_empty();
  const EntityId gone = world.spawn_empty();
  ASSERT_TRUE(world.despawn(gone));
  const EntityId group = world.spawn(GroupMembers{{unbounded, gone}});  // no Transform: identity
  EXPECT_FALSE(compute_group_bounds(world, bounds, group));
}

TEST(GroupBoundsProvider, AnswersFromTheStoredBoxUnderThePlacement) {
  const GroupBoundsProvider provider;
  const BoundingBox local{{0, 0}, {10, 20}};
  // Scale acts on the local box before the offset: 10 wide times 2 ends at x 120, and 20 high
  // times 1 ends at y 70.
  const Transform placed{{100, 50}, {2, 1}, 0.0f};
  EXPECT_EQ(provider.world_bounds(placed, local), (BoundingBox{{100, 50}, {120, 70}}));
  EXPECT_EQ(provider.selection_bounds(placed, local).bounds, (BoundingBox{{100, 50}, {120, 70}}));
  EXPECT_TRUE(provider.hit_test(placed, local, {120, 70}));  // edges included
  EXPECT_FALSE(provider.hit_test(placed, local, {121, 60}));

  // A 10 x 20 frame turned a quarter about its centre (105, 60) spans x 95..115, y 55..65.
  const BoundingBox tall{{0, 0}, {10, 20}};
  const Transform turned{{100, 50}, {1, 1}, std::numbers::pi_v<float> / 2};
  // Unturned, the box would span x 100 to 110 and y 50 to 70, so both of these answers would be
  // reversed if the rotation were ignored.
  EXPECT_TRUE(provider.hit_test(turned, tall, {113, 60}));
  EXPECT_FALSE(provider.hit_test(turned, tall, {105, 68}));
  EXPECT_EQ(provider.selection_bounds(turned, tall).rotation, turned.rotation);
  EXPECT_EQ(provider.rotation_pivot(turned, tall), (varkel_core::Vec2{105, 60}));
  VoskWorld world;
  // The id was never spawned in this empty world; the provider just returns it as the sole entity
  // to edit.
  EXPECT_EQ(provider.handle_edit_related_entities(world, EntityId{4, 1}), (std::vector<EntityId>{EntityId{4, 1}}));
}

}  // namespace
}  // namespace varkel_editor::host::groups
