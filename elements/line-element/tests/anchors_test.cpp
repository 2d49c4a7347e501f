// Bound line ends on their targets: anchors per side on boxes and outlines, side normals,
// entry penalties, box crossings and the choice of curve sides.
#include <varkel_plugin_line_element/anchors.hpp>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_plugin_line_element/curve_sides.hpp>

namespace varkel_plugin_line_element::anchors {
namespace {

using binding::AutoCenter;
using binding::FixedPoint;
using binding::FixedSide;
using varkel_plugin_shape_element::components::ShapeKind;

// Allows 0.001 per axis. Failures do not stop the test, so what tells the cases apart in the
// output.
void expect_near(Vec2 actual, Vec2 expected, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

// One bound target in a world of its own, with an empty preview until a test sets one.
struct Target {
  VoskWorld world;
  PreviewState preview;
  // Must be declared after world, because members are initialised in order and this one spawns
  // from it.
  varkel_core::entity::EntityId entity = world.spawn_empty();

  Target(std::optional<Geometry> geometry, BoundingBox box, Transform transform = {}) {
    world.put(entity, BoundingBox{box});
    world.put(entity, Transform{transform});
    if (geometry) world.put(entity, Geometry{*geometry});
  }
  // stored is the side saved in the binding and asked the side being queried; the tests vary them
  // separately.
  std::optional<Vec2> resolve(BindingAnchor anchor, Side stored, Side asked) const {
    return resolve_anchor_for_side(LineBindingEnd{entity, anchor, stored}, world, preview, asked);
  }
};

// Places each kind of anchor in the target's own coordinates, before any transform.
TEST(Anchors, LocalAnchorsOnBoxesAndOutlines) {
  const BoundingBox box{{-40, -30}, {40, 30}};
  const Geometry diamond = Geometry::sized(ShapeKind::Diamond, 80, 60);
  const Geometry rect = Geometry::sized(ShapeKind::Rect, 80, 60);
  // This box is centred at x = 30 while the local origin stays at 0, so the Top case shows which
  // of the two an automatic anchor uses.
  const BoundingBox off_centre{{-10, -30}, {70, 30}};
  expect_near(local_anchor_for_side(AutoCenter{}, box, Side::Right, &diamond), {40, 0}, "diamond vertex");
  expect_near(local_anchor_for_side(AutoCenter{}, off_centre, Side::Right, &rect), {70, 0}, "rect: box max x");
  expect_near(local_anchor_for_side(AutoCenter{}, off_centre, Side::Top, nullptr), {0, 30}, "origin, not centre");
  // Along Top, t runs from the left corner at 0 to the right corner at 1, and 1.5 is held at 1.
  expect_near(local_anchor_for_side(FixedSide{0}, box, Side::Top, &rect), {-40, 30}, "t 0");
  expect_near(local_anchor_for_side(FixedSide{1.5f}, box, Side::Top, &rect), {40, 30}, "t clamped");
  expect_near(local_anchor_for_side(FixedSide{0.5f}, box, Side::Left, nullptr), {-40, 0}, "no geometry");

  const Geometry ellipse = Geometry::ellipse(40, 20);
  // On an ellipse a fixed point is pushed out along its ray from the origin. With x = y, x²/1600 +
  // x²/400 = 1 gives x² = 320, so both coordinates are about 17.9.
  const Vec2 snapped = local_anchor_for_side(FixedPoint{{10, 10}}, box, Side::Top, &ellipse);
  EXPECT_NEAR(snapped.x, snapped.y, 1e-4f);  // on the ray through the point
  EXPECT_NEAR(snapped.x * snapped.x / 1600 + snapped.y * snapped.y / 400, 1.0f, 1e-4f);
  expect_near(local_anchor_for_side(FixedPoint{{10, 10}}, box, Side::Top, &rect), {10, 10}, "rect keeps the point");
}

// An automatic anchor answers for whichever side is asked, but the two fixed kinds answer only for
// the side they are stored with. Box and transform must both be present.
TEST(Anchors, WorldAnchorsNeedBoxPlacementAndTheirOwnSide) {
  Target t(Geometry::sized(ShapeKind::Rect, 80, 60), {{-40, -30}, {40, 30}},
           Transform{{100, 0}, {2, 1}, std::numbers::pi_v<float> / 2, 0});
  // Scale, then rotation, then position: the local (40, 0) becomes (80, 0), a quarter turn makes
  // it (0, 80), and adding (100, 0) gives (100, 80).
  expect_near(*t.resolve(AutoCenter{}, Side::Top, Side::Right), {100, 80});
  // Here t 0 on Left is the lower corner (-40, -30), which scales to (-80, -30), turns to (30,
  // -80) and lands at (130, -80).
  expect_near(*t.resolve(FixedSide{0}, Side::Left, Side::Left), {130, -80});
  EXPECT_FALSE(t.resolve(FixedSide{0}, Side::Left, Side::Top));
  EXPECT_FALSE(t.resolve(FixedPoint{{1, 1}}, Side::Left, Side::Top));

  // The world still holds the turned and stretched transform, so (40, 0) can only come from the
  // preview.
  t.preview.set_transform(t.entity, Transform{{0, 0}, {1, 1}, 0, 0});
  expect_near(*t.resolve(AutoCenter{}, Side::Top, Side::Right), {40, 0}, "the preview placement wins");

  // The constructor always puts a box and a transform, so the missing one has to be removed
  // afterwards.
  Target no_box(std::nullopt, {});
  (void)no_box.world.remove<BoundingBox>(no_box.entity);
  EXPECT_FALSE(no_box.resolve(AutoCenter{}, Side::Top, Side::Top));
  Target unplaced(std::nullopt, {{-1, -1}, {1, 1}});
  (void)unplaced.world.remove<Transform>(unplaced.entity);
  EXPECT_FALSE(unplaced.resolve(AutoCenter{}, Side::Top, Side::Top));
}

// When the target's box changes, a fixed point is scaled with it, measured from the box cached in
// the binding.
TEST(Anchors, AFixedPointRidesOnItsTargetsBox) {
  const BoundingBox was{{-80, -50}, {80, 50}}, now{{-120, -81.25f}, {120, 81.25f}};
  const auto point = [](const BindingAnchor& anchor) { return std::get<FixedPoint>(anchor).local; };
  LineBindingEnd end{{}, FixedPoint{{40, 50}}, Side::Top};
  // Nothing cached (a record just read) or the same box: the stored point.
  expect_near(point(anchor_on_box(end, now)), {40, 50}, "uncached");
  end.cached_target_box = was;
  expect_near(point(anchor_on_box(end, was)), {40, 50}, "same box");
  // The half extents grow from 80 to 120 and from 50 to 81.25, so 40 * 1.5 = 60 and 50 * 1.625 =
  // 81.25.
  expect_near(point(anchor_on_box(end, now)), {60, 81.25f}, "resized");
  // A box flat on one axis moves the point with its centre there.
  LineBindingEnd flat{{}, FixedPoint{{3, 0}}, Side::Top, std::nullopt, BoundingBox{{-10, 0}, {10, 0}}};
  // In x the width doubles and 3 becomes 6. In y the old height is 0 and gives no scale, so the
  // point moves with the centre from 0 to 7.
  expect_near(point(anchor_on_box(flat, BoundingBox{{-20, 4}, {20, 10}})), {6, 7}, "flat");
  // Other anchors are placed on the box as it is.
  LineBindingEnd side{{}, FixedSide{0.75f}, Side::Top, std::nullopt, was};
  EXPECT_EQ(anchor_on_box(side, now), side.anchor);
  // Following the box keeps it, so a second step carries nothing further.
  EXPECT_TRUE(follow_target_box(end, now));
  expect_near(point(end.anchor), {60, 81.25f}, "followed");
  // The first call cached the new box, so the second finds nothing to do and reports no change;
  // scaling again would have moved the point to (90, 132).
  EXPECT_FALSE(follow_target_box(end, now));
  expect_near(point(end.anchor), {60, 81.25f}, "followed twice");
}

TEST(Anchors, SideNormalsAndEntryPenalties) {
  const Transform turned{{0, 0}, {1, 1}, std::numbers::pi_v<float> / 2, 0};
  expect_near(world_side_normal(Side::Right, turned), {0, 1});
  // Only the sign of the scale matters for the direction: -3 flips the normal and its length stays
  // 1.
  expect_near(world_side_normal(Side::Top, Transform{{0, 0}, {1, -3}, 0, 0}), {0, -1}, "mirrored");
  // A scale of 0 leaves no direction at all, and the result is the zero vector rather than NaN.
  EXPECT_EQ(world_side_normal(Side::Top, Transform{{0, 0}, {1, 0}, 0, 0}), (Vec2{}));

  const std::optional<Transform> id = Transform{};
  const auto at = [](float degrees) {
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    return Vec2{std::sin(r), std::cos(r)};  // degrees off the top normal
  };
  // The expected values match cos 45° minus the absolute cosine between direction and normal,
  // never below 0. Heading straight in or straight out therefore costs nothing, 60 degrees costs
  // 0.7071 - 0.5 = 0.2071 and running along the side costs 0.7071.
  EXPECT_EQ(entry_angle_penalty(Side::Top, id, {0, -5}), 0.0f);
  EXPECT_EQ(entry_angle_penalty(Side::Top, id, at(30)), 0.0f);
  EXPECT_NEAR(entry_angle_penalty(Side::Top, id, at(60)), 0.2071f, 1e-4f);
  EXPECT_FLOAT_EQ(entry_angle_penalty(Side::Top, id, {1, 0}), 0.7071068f);
  // Without a side, a transform or a direction there is no angle to judge, and the penalty is 0.
  EXPECT_EQ(entry_angle_penalty(std::nullopt, id, {1, 0}), 0.0f);
  EXPECT_EQ(entry_angle_penalty(Side::Top, std::nullopt, {1, 0}), 0.0f);
  EXPECT_EQ(entry_angle_penalty(Side::Top, id, {0, 0}), 0.0f);
}

TEST(Anchors, AnchorPlacementIsTimedOnTheThreadsClock) {
  // Each reading moves this clock on by 2 ms, so the test does not depend on real time; now is
  // mutable because now_ms is const.
  struct Ticking final : varkel_base::clock::Clock {
    mutable double now = 0;
    double now_ms() const override { return now += 2.0; }
  } clock;
  set_line_contour_clock(&clock);
  // The total accumulates over calls, so it is cleared before measuring.
  line_contour_ms() = 0;
  (void)local_anchor_for_side(AutoCenter{}, {{-1, -1}, {1, 1}}, Side::Top, nullptr);
  (void)local_anchor_for_side(AutoCenter{}, {{-1, -1}, {1, 1}}, Side::Top, nullptr);
  // Two calls, each timed between one reading and the next, add 2 ms apiece.
  EXPECT_EQ(line_contour_ms(), 4.0);
  // The clock is a local variable, so it must be detached before the test returns.
  set_line_contour_clock(nullptr);
}

}  // namespace
}  // namespace varkel_plugin_line_element::anchors

namespace varkel_plugin_line_element::curve_sides {
namespace {

using anchors::LineBindingEnd;
using binding::BindingAnchor;
using varkel_core::world::VoskWorld;

TEST(CurveSides, BoxCrossingSamplingAndTangents) {
  const BoundingBox box{{0, 0}, {100, 100}};
  EXPECT_FALSE(segment_crosses_bounds(box, {-50, 50}, {0, 50}));  // ends on the edge
  EXPECT_TRUE(segment_crosses_bounds(box, {50, 50}, {200, 50}));  // starts inside
  EXPECT_TRUE(segment_crosses_bounds(box, {-50, 50}, {150, 50}));
  EXPECT_FALSE(segment_crosses_bounds(box, {-50, 120}, {150, 120}));
  // Going 0.4 into the box is not yet a crossing, but going 1 in is; the box is tested slightly
  // shrunk, which is why one only 0.8 wide disappears.
  EXPECT_FALSE(segment_crosses_bounds(box, {50, -50}, {50, 0.4f}));
  EXPECT_TRUE(segment_crosses_bounds(box, {50, -50}, {50, 1}));
  EXPECT_FALSE(segment_crosses_bounds(BoundingBox{{0, 0}, {0.8f, 100}}, {-5, 50}, {5, 50}));  // shrunk away

  const std::vector<Vec2> points = {{0, 0}, {100, 0}, {100, 100}};
  // Only the first segment has handles; the second is straight.
  const HandleList curved = {{std::nullopt, Vec2{30, 0}}, {Vec2{-30, 0}, std::nullopt}, {}};
  EXPECT_EQ(sample_polyline_points(points, nullptr), points);
  // The first point, twelve samples along the curved segment and one point for the straight one.
  EXPECT_EQ(sample_polyline_points(points, &curved).size(), 1u + 12u + 1u);
  EXPECT_FLOAT_EQ(polyline_length_estimate(points, nullptr), 200.0f);
  EXPECT_EQ(polyline_endpoint_tangent(points, &curved, true), (Vec2{30, 0}));
  // The last point has no handle, so the tangent falls back to the last segment, (100, 100) -
  // (100, 0).
  EXPECT_EQ(polyline_endpoint_tangent(points, &curved, false), (Vec2{0, 100}));
  EXPECT_EQ(polyline_endpoint_tangent(std::vector<Vec2>{{1, 1}}, nullptr, true), (Vec2{}));
  EXPECT_TRUE(polyline_intersects_bounds_with_handles(points, nullptr, BoundingBox{{40, -10}, {60, 10}}));
}

// Each step narrows entry and exit in place, so the order of these calls matters: the last two
// fail only because of the interval the earlier ones left.
TEST(CurveSides, ClipStep) {
  float entry = 0, exit = 1;
  EXPECT_TRUE(clip_interval_step(entry, exit, 0, 0));
  // A first number of 0 means the line runs parallel to the boundary; the second then decides,
  // with 0 on the boundary accepted and -1 outside.
  EXPECT_FALSE(clip_interval_step(entry, exit, 0, -1));
  EXPECT_TRUE(clip_interval_step(entry, exit, -2, -0.5f));  // entry rises to 0.25
  EXPECT_TRUE(clip_interval_step(entry, exit, 2, 1.5f));    // exit falls to 0.75
  EXPECT_EQ(entry, 0.25f);
  EXPECT_EQ(exit, 0.75f);
  // 0.1 / 1 would bring the exit to 0.1, before the entry at 0.25, so nothing is left. The next
  // line fails the other way, with an entry of 0.9 past the exit at 0.75.
  EXPECT_FALSE(clip_interval_step(entry, exit, 1, 0.1f));
  EXPECT_FALSE(clip_interval_step(entry, exit, -1, -0.9f));
}

// Two boxes side by side: a box at (0, 0) and one at (300, 0), each 100 x 100.
struct TwoBoxes {
  VoskWorld world;
  varkel_core::preview::PreviewState preview;
  // Both entities are spawned from world, which must therefore be declared first.
  varkel_core::entity::EntityId a = world.spawn_empty();
  varkel_core::entity::EntityId b = world.spawn_empty();
  TwoBoxes() {
    for (const auto& [e, x] : {std::pair{a, 0.0f}, std::pair{b, 300.0f}}) {
      world.put(e, BoundingBox{{-50, -50}, {50, 50}});
      world.put(e, Transform{{x, 0}, {1, 1}, 0, 0});
    }
  }
  // The stored sides, Bottom and Top, do not face the other box, so a result of Right and Left has
  // to come from the choice itself. Bounds are given in world coordinates, which puts the second
  // box at 250 to 350.
  CurveSideInput input(BindingAnchor start, std::optional<BindingAnchor> end) {
    CurveSideInput in;
    in.start = LineBindingEnd{a, start, anchors::Side::Bottom};
    if (end) in.end = LineBindingEnd{b, *end, anchors::Side::Top};
    in.points = points;
    in.start_transform = *world.get<Transform>(a);
    in.end_transform = *world.get<Transform>(b);
    in.start_bounds = BoundingBox{{-50, -50}, {50, 50}};
    in.end_bounds = BoundingBox{{250, -50}, {350, 50}};
    in.current_start = {0, 0};
    // Deliberately unlike the last of points, so a test can tell which of the two a free end is
    // taken from.
    in.current_end = {500, 500};
    return in;
  }
  std::vector<Vec2> points = {{0, 0}, {300, 0}};
};

TEST(CurveSides, AutomaticEndsFaceEachOther) {
  TwoBoxes boxes;
  const auto choice = choose_best_curve_sides_preview(boxes.input(binding::AutoCenter{}, binding::AutoCenter{}),
                                                      boxes.world, boxes.preview);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->start_side, anchors::Side::Right);
  EXPECT_EQ(choice->end_side, anchors::Side::Left);
  EXPECT_EQ(choice->points, (std::vector<Vec2>{{50, 0}, {250, 0}}));
  EXPECT_FALSE(choice->handles);
}

TEST(CurveSides, TheCasesWithoutAChoice) {
  TwoBoxes boxes;
  const BindingAnchor fixed = binding::FixedSide{0.5f};
  // With no automatic end there is no side left to choose, whether the other end is fixed, free or
  // both are unbound.
  EXPECT_FALSE(choose_best_curve_sides_preview(boxes.input(fixed, fixed), boxes.world, boxes.preview));
  EXPECT_FALSE(choose_best_curve_sides_preview(boxes.input(fixed, std::nullopt), boxes.world, boxes.preview));
  CurveSideInput unbound = boxes.input(fixed, std::nullopt);
  unbound.start.reset();
  EXPECT_FALSE(choose_best_curve_sides_preview(unbound, boxes.world, boxes.preview));
  // A target that is gone fails the whole choice.
  CurveSideInput gone = boxes.input(binding::AutoCenter{}, binding::AutoCenter{});
  // No entity with this id was spawned in the world, so the end cannot be resolved.
  gone.end->target = varkel_core::entity::EntityId{99, 1};
  EXPECT_FALSE(choose_best_curve_sides_preview(gone, boxes.world, boxes.preview));

  // Automatic start, unbound end: the end stays where it is and reads Right.
  CurveSideInput free_end = boxes.input(binding::AutoCenter{}, std::nullopt);
  const auto choice = choose_best_curve_sides_preview(free_end, boxes.world, boxes.preview);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->points.back(), (Vec2{500, 500}));
  EXPECT_EQ(choice->end_side, anchors::Side::Right);
}

TEST(CurveSides, SteepHandlesAreTurnedAlongTheSide) {
  // The free end sits diagonally off the box: every straight line leaves some side at more
  // than 45 degrees or crosses the box, while a handle along the side's normal leaves square.
  TwoBoxes boxes;
  CurveSideInput in = boxes.input(binding::AutoCenter{}, std::nullopt);
  // The end is unbound here, so no target box goes with it.
  in.end_bounds.reset();
  const std::vector<Vec2> points = {{0, 0}, {120, 120}};
  const HandleList diagonal = {{std::nullopt, Vec2{30, 30}}, {Vec2{-30, -30}, std::nullopt}};
  in.points = points;
  in.handles = &diagonal;
  in.current_end = {120, 120};
  const auto choice = choose_best_curve_sides_preview(in, boxes.world, boxes.preview);
  ASSERT_TRUE(choice);
  ASSERT_TRUE(choice->handles);
  // The free end lies on the box's diagonal, where Top and Right are equally good, so either is
  // accepted.
  ASSERT_TRUE(choice->start_side == anchors::Side::Top || choice->start_side == anchors::Side::Right);
  const Vec2 normal = anchors::world_side_normal(choice->start_side, Transform{});
  // Direction and length are both replaced: the diagonal handle was about 42.4 long, the new one
  // is 48 along the normal.
  EXPECT_EQ(choice->handles->front().out_handle, (Vec2{normal.x * 48, normal.y * 48}));
  EXPECT_EQ(choice->handles->back().in_handle, (Vec2{-30, -30}));  // the free end keeps its handle
  EXPECT_EQ(choice->points.front(), (Vec2{normal.x * 50, normal.y * 50}));
  EXPECT_EQ(choice->points.back(), (Vec2{120, 120}));
}

}  // namespace
}  // namespace varkel_plugin_line_element::curve_sides
