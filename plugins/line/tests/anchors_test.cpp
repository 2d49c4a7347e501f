// Binding ends placed on their elements: the three anchor kinds, the automatic side choice with
// its hysteresis and inside fallback, the cached target transform, and the side along a direction.
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include <varkel_plugin_line/anchors.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::anchors {
namespace {

using varkel_core::components::BoundingBox;
using varkel_core::entity::EntityId;
using varkel_plugin_line_element::binding::AutoCenter;
using varkel_plugin_line_element::binding::FixedPoint;
using varkel_plugin_line_element::binding::FixedSide;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

struct Board {
  VoskWorld world;
  PreviewState preview;
  // A w × h box centred on its position.
  EntityId rect(Vec2 centre, float w, float h, std::optional<Geometry> geometry = std::nullopt, float rotation = 0) {
    const EntityId e = world.spawn_empty();
    world.put(e, Transform{centre, {1, 1}, rotation});
    world.put(e, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    if (geometry) world.put(e, *geometry);
    return e;
  }
};

void expect_near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST(BindingAnchors, AutoCenterChoosesOnlyOnceItWasPlaced) {
  Board b;
  const EntityId box = b.rect({0, 0}, 100, 100);
  LineBindingEnd end{box, AutoCenter{}, Side::Top};
  // Freshly read: the stored side stays, and the transform is cached.
  auto first = resolve_binding_anchor(b.world, &b.preview, end, {500, 0});
  ASSERT_TRUE(first);
  EXPECT_EQ(end.side, Side::Top);
  EXPECT_EQ(first->point, (Vec2{0, 50}));
  EXPECT_FALSE(first->changed);
  EXPECT_EQ(end.cached_target_transform, (Transform{{0, 0}, {1, 1}, 0}));
  // The second resolution chooses: the other end lies to the right.
  auto second = resolve_binding_anchor(b.world, &b.preview, end, {500, 0});
  ASSERT_TRUE(second);
  EXPECT_EQ(end.side, Side::Right);
  EXPECT_EQ(second->point, (Vec2{50, 0}));
  EXPECT_TRUE(second->changed);
  // The preview moves the target: changed, even on the same side.
  b.preview.set_transform(box, Transform{{10, 0}, {1, 1}, 0});
  auto third = resolve_binding_anchor(b.world, &b.preview, end, {500, 0});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->point, (Vec2{60, 0}));
  EXPECT_TRUE(third->changed);
  auto still = resolve_binding_anchor(b.world, &b.preview, end, {500, 0});
  EXPECT_FALSE(still->changed);
}

TEST(BindingAnchors, TheCacheIsNoPartOfTheRecord) {
  Board b;
  const EntityId box = b.rect({0, 0}, 100, 100);
  LineBindingEnd placed{box, AutoCenter{}, Side::Top};
  ASSERT_TRUE(resolve_binding_anchor(b.world, nullptr, placed, {0, 500}));
  ASSERT_TRUE(placed.cached_target_transform);
  const LineBindingEnd read{box, AutoCenter{}, Side::Top};
  EXPECT_EQ(placed, read);
  namespace binding = varkel_plugin_line_element::binding;
  const binding::LineBinding with_cache{placed, std::nullopt};
  const auto json = binding::write_line_binding(with_cache);
  EXPECT_EQ(json, binding::write_line_binding(binding::LineBinding{read, std::nullopt}));
  const auto back = binding::read_line_binding(json);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->start->cached_target_transform);
}

TEST(BindingAnchors, AutoSideHysteresis) {
  const BoundingBox box{{-50, -50}, {50, 50}};
  const Transform at_origin{};
  // Reference to the right and a little up: right is nearest; top is kept while at most 24 farther.
  const Vec2 near_corner{200, 150};  // top centre (0, 50): 223.6; right (50, 0): 212.1
  EXPECT_EQ(choose_auto_side(box, at_origin, Side::Top, nullptr, near_corner), Side::Top);
  EXPECT_EQ(choose_auto_side(box, at_origin, Side::Top, nullptr, {300, 0}), Side::Right);
  EXPECT_EQ(choose_auto_side(box, at_origin, Side::Left, nullptr, near_corner), Side::Right)
      << "the left centre is reached only through the box";
}

TEST(BindingAnchors, ReferenceInsideTheTarget) {
  const BoundingBox box{{-100, -50}, {100, 50}};  // margin min(12, max(2, 10)) = 10
  const Transform at_origin{};
  EXPECT_EQ(choose_auto_side(box, at_origin, Side::Top, nullptr, {-40, 5}), Side::Left);
  EXPECT_EQ(choose_auto_side(box, at_origin, Side::Top, nullptr, {5, -30}), Side::Bottom);
  EXPECT_EQ(choose_auto_side(box, at_origin, Side::Right, nullptr, {5, 10}), Side::Right) << "inside the dead band";
  const Transform turned{{0, 0}, {1, 1}, std::numbers::pi_v<float> / 2};
  EXPECT_EQ(choose_auto_side(box, turned, Side::Top, nullptr, {0, 40}), Side::Right)
      << "up in the world is +x in the turned frame";
}

TEST(BindingAnchors, FixedPointKeepsItsSideWithinHalfAUnit) {
  Board b;
  const EntityId box = b.rect({0, 0}, 100, 100);
  // Own side right (distance 10.3), top at 10: 0.3 nearer keeps right; 0.6 nearer changes to top.
  LineBindingEnd keeps{box, FixedPoint{{39.7f, 40}}, Side::Right};
  const auto kept = resolve_binding_anchor(b.world, nullptr, keeps, {0, 500});
  ASSERT_TRUE(kept);
  EXPECT_EQ(keeps.side, Side::Right);
  EXPECT_FALSE(kept->changed);
  EXPECT_EQ(kept->point, (Vec2{39.7f, 40}));
  LineBindingEnd changes{box, FixedPoint{{39.4f, 40}}, Side::Right};
  const auto changed = resolve_binding_anchor(b.world, nullptr, changes, {0, 500});
  EXPECT_EQ(changes.side, Side::Top);
  EXPECT_TRUE(changed->changed);
  EXPECT_EQ(std::get<FixedPoint>(changes.anchor).local, (Vec2{39.4f, 40})) << "the stored point never changes";
}

TEST(BindingAnchors, OutlinedShapes) {
  Board b;
  const EntityId diamond = b.rect({0, 0}, 100, 100, Geometry::sized(ShapeKind::Diamond, 100, 100));
  // Fixed point inside a diamond: the outline's nearest point and its side.
  LineBindingEnd point{diamond, FixedPoint{{20, 10}}, Side::Left};
  const auto on_outline = resolve_binding_anchor(b.world, nullptr, point, {0, 0});
  ASSERT_TRUE(on_outline);
  EXPECT_NE(on_outline->point, (Vec2{20, 10}));
  EXPECT_TRUE(on_outline->changed);
  EXPECT_NE(point.side, Side::Left);
  // Automatic: the outline's side centre, the diamond's tip.
  LineBindingEnd automatic{diamond, AutoCenter{}, Side::Right};
  expect_near(resolve_binding_anchor(b.world, nullptr, automatic, {500, 0})->point, {50, 0});
  // Fixed side on the outline, at t 0.5 of the top side: the top tip.
  LineBindingEnd side{diamond, FixedSide{0.5f}, Side::Top};
  expect_near(resolve_binding_anchor(b.world, nullptr, side, {0, 500})->point, {0, 50});
}

TEST(BindingAnchors, FixedSideClampsAndCurrentPosition) {
  Board b;
  const EntityId box = b.rect({100, 0}, 100, 40);
  LineBindingEnd end{box, FixedSide{1.5f}, Side::Top};
  const auto far = resolve_binding_anchor(b.world, nullptr, end, {0, 0});
  EXPECT_EQ(far->point, (Vec2{150, 20})) << "t 1.5 is the far corner";
  EXPECT_FALSE(far->changed);
  EXPECT_EQ(current_anchor_pos(b.world, nullptr, end), (Vec2{150, 20}));
  // The preview's own transform, without anything chosen.
  b.preview.set_transform(box, Transform{{0, 0}, {1, 1}, 0});
  EXPECT_EQ(current_anchor_pos(b.world, &b.preview, end), (Vec2{50, 20}));
  EXPECT_EQ(current_anchor_pos(b.world, &b.preview, LineBindingEnd{box, AutoCenter{}, Side::Left}), (Vec2{-50, 0}));
  // Gone targets leave the end untouched.
  const EntityId gone = b.world.spawn_empty();
  LineBindingEnd lost{gone, AutoCenter{}, Side::Left};
  EXPECT_FALSE(resolve_binding_anchor(b.world, nullptr, lost, {0, 0}));
  EXPECT_FALSE(lost.cached_target_transform);
  EXPECT_FALSE(current_anchor_pos(b.world, nullptr, lost));
}

TEST(BindingAnchors, RotatedTargetAndDirection) {
  Board b;
  const float quarter = std::numbers::pi_v<float> / 2;
  const EntityId turned = b.rect({0, 0}, 100, 60, std::nullopt, quarter);
  LineBindingEnd end{turned, AutoCenter{}, Side::Right};
  // Turned a quarter: its right side faces up (+y).
  expect_near(resolve_binding_anchor(b.world, nullptr, end, {0, 500})->point, {0, 50});
  const Transform rotation{{0, 0}, {1, 1}, quarter};
  EXPECT_EQ(side_matching_world_direction(rotation, Side::Top, {0, 10}), Side::Right);
  EXPECT_EQ(side_matching_world_direction(rotation, Side::Top, {-10, 0}), Side::Top);
  EXPECT_EQ(side_matching_world_direction(Transform{}, Side::Bottom, {0.003f, 0.004f}), Side::Bottom)
      << "a direction of length 0.005 gives the fallback";
  EXPECT_EQ(side_matching_world_direction(std::nullopt, Side::Left, {10, 0}), Side::Left);
  EXPECT_EQ(side_matching_world_direction(Transform{}, Side::Top, {10, 10}), Side::Right)
      << "ties go to the later side";
}

}  // namespace
}  // namespace varkel_plugin_line::anchors
