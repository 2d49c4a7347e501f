/*
 * Pins down the arithmetic of BoundingBox, of Transform and of resolve_world_transform, which
 * folds an entity's placement onto those of its ancestors. The first tests work on plain values.
 * The WorldTransform tests build a small entity tree in the fixture's own world, link it with
 * Parent and then resolve one entity. Hand-worked results are compared with a tolerance once sine
 * and cosine take part, and exactly otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_transform.hpp>

namespace varkel_core {
namespace {

using components::BoundingBox;
using components::Parent;
using components::Transform;
using world_transform::resolve_world_transform;
using world::EntityId;
using world::VoskWorld;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BoundingBox, CenterSizeAndToWorldMirrorsNegativeScale) {
  const BoundingBox box{{-1, -2}, {3, 4}};
  EXPECT_EQ(box.center(), (Vec2{1, 1}));
  EXPECT_EQ(box.size(), (Vec2{4, 6}));
  // The negative y scale swaps the corners: 10 + -2 * -1 = 12 and 10 + 4 * -1 = 6. Min and max
  // have to be sorted again after scaling, or min.y would end up above max.y.
  EXPECT_EQ(box.to_world({10, 10}, {2, -1}), (BoundingBox{{8, 6}, {16, 12}}));
}

TEST(BoundingBox, ToWorldRotatedTurnsAboutTheBoxCentre) {
  const BoundingBox box{{0, 0}, {4, 2}};
  // Below the threshold the box is taken as unturned, bit for bit.
  EXPECT_EQ(box.to_world_rotated({5, 6}, {2, 3}, 0.0009f), box.to_world({5, 6}, {2, 3}));
  // The threshold is on the size of the angle; a signed comparison would also swallow large
  // negative turns.
  EXPECT_EQ(box.to_world_rotated({5, 6}, {2, 3}, -0.0009f), box.to_world({5, 6}, {2, 3}));

  // The centre is (2, 1) and a quarter turn swaps the half extents 2 and 1, so x spans 2 ± 1 and y
  // spans 1 ± 2. Turning about the origin would give x from -2 to 0 instead.
  const BoundingBox turned = box.to_world_rotated({0, 0}, {1, 1}, std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(turned.min.x, 1.0f, 1e-5f);
  EXPECT_NEAR(turned.min.y, -1.0f, 1e-5f);
  EXPECT_NEAR(turned.max.x, 3.0f, 1e-5f);
  EXPECT_NEAR(turned.max.y, 3.0f, 1e-5f);

  // A NaN rotation gives no NaN bounds; the running extremes stand.
  const BoundingBox nan_turned = box.to_world_rotated({0, 0}, {1, 1}, kNaN);
  EXPECT_FALSE(std::isnan(nan_turned.min.x));
  EXPECT_FALSE(std::isnan(nan_turned.max.y));
}

TEST(BoundingBox, PointAndBoxTestsIncludeEdges) {
  const BoundingBox a{{0, 0}, {10, 10}};
  EXPECT_TRUE(a.contains_point(10, 0));
  EXPECT_TRUE(a.contains_point(0, 10));
  EXPECT_FALSE(a.contains_point(10.001f, 5));
  EXPECT_TRUE(a.intersects({{10, 0}, {20, 10}}));  // shares an edge
  EXPECT_TRUE(a.intersects({{10, 10}, {20, 20}}));  // shares a corner
  EXPECT_FALSE(a.intersects({{10.5f, 0}, {20, 10}}));
  // Comparisons with NaN are false, so the overlap test has to be phrased as conditions that must
  // hold. Phrased as "not apart", it would report a hit here.
  EXPECT_FALSE(a.intersects({{kNaN, 0}, {kNaN, 10}}));
}

TEST(BoundingBox, UnionAndEquality) {
  const BoundingBox a{{0, 5}, {10, 6}};
  const BoundingBox b{{-3, 1}, {4, 20}};
  // Each side is chosen on its own: min (0, 5) and (-3, 1) give (-3, 1), max (10, 6) and (4, 20)
  // give (10, 20).
  EXPECT_EQ(a.union_with(b), (BoundingBox{{-3, 1}, {10, 20}}));
  // A NaN side takes the other side's value.
  EXPECT_EQ(a.union_with({{kNaN, kNaN}, {kNaN, kNaN}}), a);
  const BoundingBox with_nan{{kNaN, 0}, {1, 1}};
  // Equality follows float comparison, where NaN differs from itself; a bytewise comparison would
  // call these equal.
  EXPECT_FALSE(with_nan == with_nan);
}

TEST(Transform, InverseTransformPointUndoesTheTransform) {
  const Transform t{{10, 20}, {2, 4}, 0.5f, 0};
  // world = p + R(r) * (s ⊙ local) for local (1.5, -2)
  const float lx = 1.5f * 2, ly = -2.0f * 4;
  // Scaling comes before the turn, and the scale is uneven, so an inverse that divides by the
  // scale before turning back would miss (1.5, -2).
  const float wx = 10 + std::cos(0.5f) * lx - std::sin(0.5f) * ly;
  const float wy = 20 + std::sin(0.5f) * lx + std::cos(0.5f) * ly;
  const Vec2 back = t.inverse_transform_point(wx, wy);
  EXPECT_NEAR(back.x, 1.5f, 1e-5f);
  EXPECT_NEAR(back.y, -2.0f, 1e-5f);

  // With a zero x scale the inverse divides 3 by 0. The result is passed on as non-finite, so a
  // caller with flattened transforms has to check it.
  const Transform flat{{0, 0}, {0, 1}, 0, 0};
  EXPECT_FALSE(std::isfinite(flat.inverse_transform_point(3, 3).x));
}

TEST(Transform, EqualityComparesAllSixFloats) {
  Transform a;
  Transform b;
  EXPECT_EQ(a, b);
  b.remaining = 1;
  EXPECT_NE(a, b);
}

class WorldTransform : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a function
  // returning void.
  EntityId spawn(const Transform& t) {
    const EntityId e = world.spawn_empty();
    EXPECT_TRUE(world.insert(e, t).has_value());
    return e;
  }
  // The child comes first, then its parent. A failed ASSERT leaves only this helper, and the
  // calling test runs on.
  void parent(EntityId child, EntityId of) { ASSERT_TRUE(world.insert(child, Parent{of}).has_value()); }

  VoskWorld world;
};

TEST_F(WorldTransform, ChildComposesOntoParent) {
  const EntityId p = spawn({{100, 100}, {2, 2}, 0, 0});
  ASSERT_TRUE(world.insert(p, BoundingBox{{0, 0}, {10, 10}}).has_value());
  const EntityId c = spawn({{10, 0}, {1.5f, 1}, 0.25f, 3});
  parent(c, p);

  // Position is 100 + 10 * 2 = 120 and 100 + 0 * 2 = 100, scale is 1.5 * 2 and 1 * 2, and
  // rotations add. The child's remaining value of 3 is not carried into a composed result.
  const auto w = resolve_world_transform(world, c);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->position, (Vec2{120, 100}));
  EXPECT_EQ(w->scale, (Vec2{3, 2}));
  EXPECT_EQ(w->rotation, 0.25f);
  EXPECT_EQ(w->remaining, 0.0f);
}

TEST_F(WorldTransform, ParentRotationTurnsTheChildAboutTheParentBoxCentre) {
  const EntityId p = spawn({{0, 0}, {1, 1}, std::numbers::pi_v<float> / 2, 0});
  ASSERT_TRUE(world.insert(p, BoundingBox{{0, 0}, {10, 10}}).has_value());
  // The parent's box centre is (5, 5), so the child lies at offset (5, 0), which a quarter turn
  // makes (0, 5), giving (5, 10). Turning about the parent's position instead would give x = -5.
  const EntityId c = spawn({{10, 5}, {1, 1}, 0, 0});
  parent(c, p);
  const auto w = resolve_world_transform(world, c);
  ASSERT_TRUE(w);
  EXPECT_NEAR(w->position.x, 5.0f, 1e-5f);
  EXPECT_NEAR(w->position.y, 10.0f, 1e-5f);
  EXPECT_FLOAT_EQ(w->rotation, std::numbers::pi_v<float> / 2);
}

TEST_F(WorldTransform, MissingPiecesFallBack) {
  // Parent without Transform: the child's own placement, remaining float included.
  const Transform own{{1, 2}, {3, 4}, 0.5f, 7};
  const EntityId bare = world.spawn_empty();
  const EntityId c = spawn(own);
  parent(c, bare);
  EXPECT_EQ(resolve_world_transform(world, c), own);

  // Parent gone: the same.
  const EntityId gone = spawn({{50, 50}, {1, 1}, 0, 0});
  const EntityId c2 = spawn(own);
  parent(c2, gone);
  ASSERT_TRUE(world.despawn(gone).has_value());
  EXPECT_EQ(resolve_world_transform(world, c2), own);

  // No Transform of its own: none, whatever the parent has.
  const EntityId placed_parent = spawn({{5, 5}, {1, 1}, 0, 0});
  const EntityId unplaced = world.spawn_empty();
  parent(unplaced, placed_parent);
  // The empty result is how a caller tells an unplaced entity from one placed at the origin.
  EXPECT_FALSE(resolve_world_transform(world, unplaced));
}

TEST_F(WorldTransform, ChainComposesLevelByLevel) {
  const EntityId a = spawn({{10, 0}, {2, 2}, 0, 0});
  const EntityId b = spawn({{5, 5}, {1, 3}, 0.1f, 0});
  ASSERT_TRUE(world.insert(b, BoundingBox{{0, 0}, {4, 4}}).has_value());
  const EntityId c = spawn({{1, 1}, {1, 1}, 0.2f, 0});
  parent(b, a);
  parent(c, b);
  const auto wb = resolve_world_transform(world, b);
  ASSERT_TRUE(wb);
  // The parent argument is b's resolved placement, not its local one, and the pivot is the centre
  // of b's box in b's unscaled coordinates, hence (2, 2) despite the y scale of 3. The comparison
  // is exact, so a change in the order of float operations can fail it.
  const Transform expected = world_transform::compose_with_parent(*world.get<Transform>(c), *wb, Vec2{2, 2});
  EXPECT_EQ(resolve_world_transform(world, c), expected);
}

TEST_F(WorldTransform, ParentCycleEndsAsAMissingParent) {
  const Transform ta{{1, 0}, {1, 1}, 0, 0};
  const Transform tb{{100, 0}, {1, 1}, 0, 5};
  const EntityId a = spawn(ta);
  const EntityId b = spawn(tb);
  parent(a, b);
  parent(b, a);
  // Walking up from a, the link from b back to a is cut: b keeps its own placement.
  const auto wa = resolve_world_transform(world, a);
  ASSERT_TRUE(wa);
  EXPECT_EQ(wa->position, (Vec2{101, 0}));
  // From b it is the link from a back to b that is cut, so the sum is 100 + 1, the same as from a.
  EXPECT_EQ(resolve_world_transform(world, b)->position, (Vec2{101, 0}));

  const EntityId self = spawn(ta);
  parent(self, self);
  EXPECT_EQ(resolve_world_transform(world, self), ta);

  // A ring longer than a short scan: every link but the closing one counts.
  std::vector<EntityId> ring;
  for (int i = 0; i < 100; ++i) ring.push_back(spawn({{1, 0}, {1, 1}, 0, 0}));
  // The modulo links the last entity to the first. From ring[0] that closing link is dropped, and
  // 100 offsets of 1 add up to 100.
  for (std::size_t i = 0; i < ring.size(); ++i) parent(ring[i], ring[(i + 1) % ring.size()]);
  EXPECT_EQ(resolve_world_transform(world, ring[0])->position, (Vec2{100, 0}));
}

TEST_F(WorldTransform, DeepChainResolvesWithoutRecursion) {
  // Deep enough that one stack frame per level could exhaust the stack.
  constexpr int kDepth = 100000;
  EntityId top = spawn({{0, 0}, {1, 1}, 0, 0});
  for (int i = 0; i < kDepth; ++i) {
    const EntityId next = spawn({{1, 0}, {1, 1}, 0, 0});
    parent(next, top);
    // Despite its name, top moves down the chain and ends as the deepest descendant.
    top = next;
  }
  const auto w = resolve_world_transform(world, top);
  ASSERT_TRUE(w);
  // Whole numbers up to 16777216 are exact in a float, so adding 1 a hundred thousand times loses
  // nothing and the comparison can be exact.
  EXPECT_EQ(w->position, (Vec2{static_cast<float>(kDepth), 0}));
}

}  // namespace
}  // namespace varkel_core
