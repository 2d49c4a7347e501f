#include <varkel_core/systems/z_order.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::systems::z_order {
namespace {

using components::BackLayer;
using components::GroupMember;
using components::OverlayLayer;
using components::OwnedGroupMember;
using components::Parent;
using components::Transform;
using components::ZIndex;
using components::ZOrder;

class ZOrderTest : public ::testing::Test {
 protected:
  // A 10 × 10 element whose box starts at (x, y) in the world.
  EntityId element(float x, float y, std::optional<std::int32_t> z = std::nullopt) {
    const EntityId e = w.spawn(BoundingBox{{0, 0}, {10, 10}}, Transform{{x, y}});
    if (z) w.put(e, ZIndex{*z, 1});
    return e;
  }
  // Runs one frame and ends it as the frame loop does.
  ZOrderPass frame() {
    const ZOrderPass pass = sys.update(w);
    w.dirty.clear();
    return pass;
  }
  std::optional<std::uint32_t> level(EntityId e) const {
    const ZOrder* order = w.get<ZOrder>(e);
    return order ? std::optional(order->value) : std::nullopt;
  }
  std::optional<std::uint8_t> layer(EntityId e) const {
    const ZIndex* z = w.get<ZIndex>(e);
    return z ? std::optional(z->layer) : std::nullopt;
  }

  world::VoskWorld w;
  ZOrderSystem sys;
};

TEST_F(ZOrderTest, LevelsByZThenIdAmongOverlappingElements) {
  const EntityId a = element(0, 0), b = element(5, 5);  // equal z: the smaller id first
  const EntityId c = element(100, 0, 5), d = element(105, 5, -3);
  ASSERT_LT(a, b);
  ASSERT_LT(c, d);
  EXPECT_EQ(frame(), ZOrderPass::Full);
  EXPECT_EQ(level(a), 1u);
  EXPECT_EQ(level(b), 2u);
  EXPECT_EQ(level(d), 1u);
  EXPECT_EQ(level(c), 2u);
}

TEST_F(ZOrderTest, ChainsEdgesAndSearchesBelowTheTop) {
  // A overlaps B, B overlaps C, A does not overlap C.
  const EntityId a = element(0, 0), b = element(8, 0), c = element(16, 0);
  // Overlaps only A: found by searching, not by the shortcut over the highest stack.
  const EntityId d = element(-8, 8);
  // Shares an edge with E only.
  const EntityId e = element(200, 0), f = element(210, 0);
  frame();
  EXPECT_EQ(level(a), 1u);
  EXPECT_EQ(level(b), 2u);
  EXPECT_EQ(level(c), 3u);
  EXPECT_EQ(level(d), 2u);
  EXPECT_EQ(level(e), 1u);
  EXPECT_EQ(level(f), 1u);
}

TEST_F(ZOrderTest, LayersAreLevelledApart) {
  const EntityId back = element(0, 0), normal = element(5, 5);
  const EntityId both = element(2, 2), overlay = element(3, 3);
  w.put(back, BackLayer{});
  w.put(both, BackLayer{});
  w.put(both, OverlayLayer{});
  w.put(overlay, OverlayLayer{});
  frame();
  EXPECT_EQ(layer(back), 0);
  EXPECT_EQ(w.get<ZIndex>(back)->value, 0);  // a marker brings a ZIndex
  EXPECT_EQ(layer(normal), std::nullopt);    // neither marker nor ZIndex: normal, untouched
  EXPECT_EQ(layer(both), 2);                 // overlay wins
  EXPECT_EQ(level(back), 1u);
  EXPECT_EQ(level(normal), 1u);
  EXPECT_EQ(level(both), 1u);
  EXPECT_EQ(level(overlay), 2u);
}

TEST_F(ZOrderTest, OnlyMarkersChangedRelayersWithoutLevelling) {
  const EntityId a = element(0, 0), b = element(5, 5);
  int full = 0;
  auto run = [&] {
    const ZOrderPass pass = frame();
    full += pass == ZOrderPass::Full;
    return pass;
  };
  run();
  EXPECT_EQ(run(), ZOrderPass::None);
  ASSERT_EQ(level(b), 2u);

  w.put(b, BackLayer{});
  EXPECT_EQ(run(), ZOrderPass::LayersOnly);
  EXPECT_EQ(layer(b), 0);
  EXPECT_EQ(level(b), 2u);  // alone in the back layer, but not levelled again yet
  EXPECT_EQ(run(), ZOrderPass::None);
  EXPECT_EQ(full, 1);

  // Any later change that can move elements levels everything again.
  w.get_mut<Transform>(a)->position = {300, 300};
  w.dirty.mark_component_changed<Transform>(a);
  EXPECT_EQ(run(), ZOrderPass::Full);
  EXPECT_EQ(level(b), 1u);
  EXPECT_EQ(full, 2);

  (void)w.remove<BackLayer>(b);
  EXPECT_EQ(run(), ZOrderPass::LayersOnly);
  EXPECT_EQ(layer(b), 1);
}

TEST_F(ZOrderTest, LevelWritesMarkOnlyRealChanges) {
  const EntityId a = element(0, 0, 0);
  frame();
  set_z_order(w, a, 1);
  EXPECT_FALSE(w.dirty.is_component_changed<ZOrder>(a));
  set_z_order(w, a, 4);
  EXPECT_TRUE(w.dirty.is_component_changed<ZOrder>(a));
  apply_layer_for_entity(w, a);
  EXPECT_FALSE(w.dirty.is_component_changed<ZIndex>(a));

  (void)w.despawn(a);
  set_z_order(w, a, 2);  // gone: nothing
  apply_layer_for_entity(w, a);
  EXPECT_FALSE(w.contains(a));
}

TEST_F(ZOrderTest, FollowersTakeTheLevelOfWhatTheyBelongTo) {
  const EntityId under = element(0, 0), root = element(5, 5);
  const EntityId child = w.spawn(BoundingBox{{0, 0}, {1, 1}}, Parent{root});
  const EntityId grandchild = w.spawn(BoundingBox{{0, 0}, {1, 1}}, Parent{child});

  const EntityId group = element(500, 0);
  const EntityId owned = w.spawn(BoundingBox{{0, 0}, {1, 1}}, GroupMember{group}, OwnedGroupMember{});
  // Not owned: levelled on its own at (0, 0), above `under` and `root`.
  const EntityId member = w.spawn(BoundingBox{{0, 0}, {10, 10}}, GroupMember{group});
  w.put(group, ZIndex{0, 1});
  w.put(under, ZIndex{-1, 1});
  frame();
  EXPECT_EQ(level(root), 2u);
  EXPECT_EQ(level(child), 2u);
  EXPECT_EQ(level(grandchild), 2u);
  EXPECT_TRUE(is_owned_group_member(w, owned));
  EXPECT_EQ(level(owned), level(group));
  EXPECT_FALSE(is_owned_group_member(w, member));
  EXPECT_EQ(level(member), 3u);

  // A parent that is gone leaves the child where the walk started: no level.
  const EntityId gone = w.spawn_empty();
  (void)w.despawn(gone);
  const EntityId orphan = w.spawn(BoundingBox{{0, 0}, {1, 1}}, Parent{gone});
  frame();
  EXPECT_EQ(level(orphan), std::nullopt);
}

TEST_F(ZOrderTest, FollowerWalkStopsAfterSixteenSteps) {
  // chain[0] is a levelled element; chain[i] has parent chain[i - 1]. Only the ends carry
  // boxes, and chain[4], the entity sixteen steps up from chain[20], holds level 7.
  std::vector<EntityId> chain{element(0, 0)};
  for (int i = 1; i <= 20; ++i) chain.push_back(w.spawn(Parent{chain.back()}));
  w.put(chain[20], BoundingBox{{0, 0}, {1, 1}});
  w.put(chain[16], BoundingBox{{0, 0}, {1, 1}});
  w.put(chain[4], ZOrder{7});
  frame();
  EXPECT_EQ(level(chain[16]), 1u);  // sixteen steps reach the root
  EXPECT_EQ(level(chain[20]), 7u);

  // A cycle of parents ends the walk on the follower itself: it keeps no level.
  const EntityId p = w.spawn(BoundingBox{{0, 0}, {1, 1}});
  const EntityId q = w.spawn(BoundingBox{{0, 0}, {1, 1}}, Parent{p});
  w.put(p, Parent{q});
  frame();
  EXPECT_EQ(level(p), std::nullopt);
  EXPECT_EQ(level(q), std::nullopt);
}

}  // namespace
}  // namespace varkel_core::systems::z_order
