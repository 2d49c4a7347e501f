// Bound ends drawn on their targets' previews: side choice with its hysteresis and its
// fallback, rotations re-resolved, control points rebuilt, orthogonal legs kept.
#include <varkel_plugin_line_element/bound_ends.hpp>

#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::bound_ends {
namespace {

using binding::LineBinding;
using varkel_core::components::BoundingBox;
using Points = std::vector<Vec2>;

Transform at(float x, float y, float rotation = 0.0f) { return Transform{{x, y}, {1, 1}, rotation, 0}; }

void expect_near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
}

struct Targets : ::testing::Test {
  VoskWorld world;
  PreviewState preview;
  varkel_core::entity::EntityId rect = world.spawn(at(300, 0), BoundingBox{{-50, -50}, {50, 50}});
};

TEST_F(Targets, ABoundEndFollowsItsDraggedTargetToTheNearestVisibleSide) {
  preview.set_transform(rect, at(300, 100));
  components::LineGeometry line;
  line.end = {250, 0};
  const LineBinding binding{std::nullopt, LineBindingEnd{rect}};
  ASSERT_TRUE(resolve_line_ends(world, preview, binding, line, std::nullopt, {}, true));
  // Top and right face away from the start; of bottom and left, left is nearer.
  expect_near(line.end, {250, 100});
  EXPECT_FALSE(line.ctrl1 || line.ctrl2);  // a straight line stays straight
  EXPECT_FALSE(resolve_line_ends(world, preview, binding, line, std::nullopt, {}, true));
}

TEST_F(Targets, AnAutomaticSideIsKeptWithinTwentyFourUnits) {
  const auto resolved = [&](Side stored, Vec2 hint) {
    return resolve_bound_endpoint(LineBindingEnd{rect, binding::AutoCenter{}, stored}, world, preview, hint);
  };
  // From (180, 70): top (300, 50) is 121.7 away, left (250, 0) 99.0: top is kept, bottom is not.
  EXPECT_EQ(resolved(Side::Top, {180, 70})->side, Side::Top);
  EXPECT_EQ(resolved(Side::Right, {180, 70})->side, Side::Left);
  // From (235, 45) top is within 24 of left but hidden behind the box: it is not kept.
  EXPECT_EQ(resolved(Side::Top, {235, 45})->side, Side::Left);
  // From (200, 100) top and left are equally near: the earlier of the two, unless stored.
  EXPECT_EQ(resolved(Side::Bottom, {200, 100})->side, Side::Top);
  EXPECT_EQ(resolved(Side::Left, {200, 100})->side, Side::Left);
  // From inside every centre is hidden: the dominant axis, else the stored side.
  EXPECT_EQ(resolved(Side::Bottom, {340, 5})->side, Side::Right);
  EXPECT_EQ(resolved(Side::Bottom, {305, 3})->side, Side::Bottom);
}

// The automatic anchor lands exactly where the anchor of its side is placed, on a turned
// and scaled shape whose side centres lie on its outline rather than its box.
TEST_F(Targets, AnAutomaticEndLandsOnTheAnchorOfItsSide) {
  using varkel_plugin_shape_element::components::Geometry;
  using varkel_plugin_shape_element::components::ShapeKind;
  world.insert(rect, Geometry::sized(ShapeKind::Star, 120, 90)).value();
  world.insert(rect, BoundingBox{{-60, -45}, {60, 45}}).value();
  preview.set_transform(rect, Transform{{310, 20}, {1.5f, 0.75f}, 0.3f, 0});
  for (const Vec2 hint : {Vec2{0, 0}, Vec2{320, 400}, Vec2{600, -50}, Vec2{300, -400}}) {
    const LineBindingEnd end{rect, binding::AutoCenter{}, Side::Top};
    const auto resolved = resolve_bound_endpoint(end, world, preview, hint);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->point, anchors::resolve_anchor_for_side(end, world, preview, resolved->side)) << hint.x;
  }
}

TEST_F(Targets, APreviewedRotationReResolvesAFixedSide) {
  preview.set_transform(rect, at(300, 0, std::numbers::pi_v<float> / 2.0f));
  const auto end = resolve_bound_endpoint(LineBindingEnd{rect, binding::FixedSide{0.5f}, Side::Right}, world,
                                          preview, {0, 0});
  ASSERT_TRUE(end);
  expect_near(end->point, {300, 50});
  EXPECT_EQ(end->side, Side::Right);
  EXPECT_FALSE(resolve_bound_endpoint(std::nullopt, world, preview, {0, 0}));
}

TEST_F(Targets, MovedCurvesGetControlPointsAlongTheSideNormals) {
  EXPECT_EQ(control_distance({0, 0}, {1000, 0}), 200.0f);
  EXPECT_EQ(control_distance({0, 0}, {100, 0}), 48.0f);
  EXPECT_NEAR(control_distance({0, 0}, {400, 0}), 140.0f, 1e-4f);
  components::LineGeometry line;
  line.start = {-700, 0};
  line.end = {0, 0};
  line.ctrl1 = Vec2{-600, 0};
  line.ctrl2 = Vec2{-100, 0};
  const LineBinding binding{std::nullopt, LineBindingEnd{rect, binding::AutoCenter{}, Side::Left}};
  ASSERT_TRUE(resolve_line_ends(world, preview, binding, line, std::nullopt, {}, true));
  expect_near(line.end, {250, 0});
  expect_near(*line.ctrl2, {50, 0});  // 950 apart: 200 along the left normal
  expect_near(*line.ctrl1, {-600, 0});           // an unbound end keeps its control
}

TEST(OrthogonalLegs, BoundEndsAndForcedCorners) {
  Points p{{0, 0}, {50, 0}, {50, 100}};
  set_bound_orthogonal_endpoint(p, true, Side::Left, {-10, 20});
  EXPECT_EQ(p, (Points{{-10, 20}, {50, 20}, {50, 100}}));
  set_bound_orthogonal_endpoint(p, false, Side::Top, {70, 120});
  EXPECT_EQ(p, (Points{{-10, 20}, {70, 20}, {70, 120}}));
  Points q{{0, 0}, {100, 50}, {100.3f, 80}};
  force_orthogonal(q);
  EXPECT_EQ(q, (Points{{0, 0}, {100, 0}, {100, 50}, {100.3f, 80}}));
  Points one{{1, 1}};
  set_bound_orthogonal_endpoint(one, false, Side::Left, {5, 5});
  EXPECT_EQ(one, (Points{{5, 5}}));
}

}  // namespace
}  // namespace varkel_plugin_line_element::bound_ends
