// Curve geometry: arc length, projection, tight bounds with arrowheads and miter tips,
// automatic handles, the shared arc-length operations, and what they allocate.
#include <varkel_plugin_line_element/curve.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_plugin_line_element/coords.hpp>

#include "counting_alloc.hpp"

namespace varkel_plugin_line_element::curve {
namespace {

using components::ArrowMode;
using components::LineElementPattern;
using varkel_core::components::Transform;

// Runs f through the helper of counting_alloc.hpp and keeps only the number of allocations. The
// qualified name in the body selects that helper; unqualified, the call would find this template
// again.
template <class F>
std::size_t allocations_of(F&& f) {
  return testing::allocations_of(f).calls;
}

LineGeometry straight(Vec2 a, Vec2 b) {
  LineGeometry line;
  line.start = a;
  line.end = b;
  return line;
}

// The test curve whose numbers can be worked by hand: y is 300t(1 - t), so it peaks at 75 when t =
// 0.5, where x is 50. It is mirrored about x = 50, so half its arc length also lies at that top
// point.
LineGeometry arc() {
  LineGeometry line = straight({0, 0}, {100, 0});
  line.ctrl1 = Vec2{0, 100};
  line.ctrl2 = Vec2{100, 100};
  return line;
}

// Compares within 1e-4 because the margins and arrowheads come out of float arithmetic; what names
// the case when one helper call serves several.
void expect_box(const BoundingBox& box, BoundingBox expected, const char* what = "") {
  EXPECT_NEAR(box.min.x, expected.min.x, 1e-4f) << what;
  EXPECT_NEAR(box.min.y, expected.min.y, 1e-4f) << what;
  EXPECT_NEAR(box.max.x, expected.max.x, 1e-4f) << what;
  EXPECT_NEAR(box.max.y, expected.max.y, 1e-4f) << what;
}

TEST(Curve, StraightArcLengthExtrapolatesAndProjectionClamps) {
  const auto line = straight({0, 0}, {100, 0});
  EXPECT_EQ(evaluate_at_arc_length(line, 0.25f), (Vec2{25, 0}));
  // A straight line has no end to its parameter: 1.5 of a length of 100 gives x = 150. The cubic
  // further down stops at its end points instead.
  EXPECT_EQ(evaluate_at_arc_length(line, 1.5f), (Vec2{150, 0}));
  // The foot of the perpendicular from (30, 40) is (30, 0), so 30 / 100 = 0.3. From (-10, 5) the
  // raw value would be -0.1, which is held at 0.
  EXPECT_FLOAT_EQ(project_point_to_line(line, {30, 40}), 0.3f);
  EXPECT_EQ(project_point_to_line(line, {-10, 5}), 0.0f);
  // Only one control point: straight.
  auto half = line;
  half.ctrl1 = Vec2{50, 50};
  EXPECT_EQ(evaluate_at_arc_length(half, 0.5f), (Vec2{50, 0}));
  EXPECT_FLOAT_EQ(project_point_to_line(half, {30, 40}), 0.3f);
}

TEST(Curve, DegenerateLinesAndCurves) {
  // With zero length there is no direction to project on and nothing to divide by; the agreed
  // answer is the middle, 0.5.
  EXPECT_EQ(project_point_to_line(straight({3, 3}, {3, 3}), {9, 9}), 0.5f);
  LineGeometry dot = straight({3, 3}, {3, 3});
  // Both controls are set, so this takes the cubic path, where the total arc length is zero. Any
  // fraction of it must still give the point itself and not NaN.
  dot.ctrl1 = dot.ctrl2 = Vec2{3, 3};
  for (float u : {0.0f, 0.4f, 1.0f}) EXPECT_EQ(evaluate_at_arc_length(dot, u), (Vec2{3, 3}));
  EXPECT_EQ(project_point_to_line(dot, {9, 9}), 0.5f);
}

TEST(Curve, CubicArcLengthAndProjectionFollowTheCurve) {
  const auto line = arc();
  const Vec2 mid = evaluate_at_arc_length(line, 0.5f);  // symmetric: the top of the arc
  EXPECT_NEAR(mid.x, 50.0f, 0.05f);
  EXPECT_NEAR(mid.y, 75.0f, 0.05f);
  EXPECT_EQ(evaluate_at_arc_length(line, -1.0f), line.start);
  EXPECT_EQ(evaluate_at_arc_length(line, 2.0f), line.end);
  // Straight above the top of the arc, so the nearest point is the top, half way along. The two
  // points after it lie beyond the ends and must give exactly 0 and 1.
  EXPECT_NEAR(project_point_to_line(line, {50, 200}), 0.5f, 1e-6f);
  EXPECT_EQ(project_point_to_line(line, {-50, -50}), 0.0f);
  EXPECT_EQ(project_point_to_line(line, {150, -50}), 1.0f);
}

TEST(Curve, CubicBoundsAreTight) {
  // The box ends at the curve's own peak of 75, not at the controls' y of 100. In the second box x
  // is 180t(1 - t), which peaks at 45 although its controls lie at 60.
  expect_box(cubic_bezier_bounds({0, 0}, {0, 100}, {100, 100}, {100, 0}), {{0, 0}, {100, 75}});
  // A quadratic-like x (a = 0) takes the single root.
  expect_box(cubic_bezier_bounds({0, 0}, {60, 0}, {60, 0}, {0, 0}), {{0, 0}, {45, 0}});
}

TEST(Curve, LineBoundsWithArrowheads) {
  auto line = straight({0, 0}, {100, 0});
  expect_box(bounds(line), {{-1.5f, -1.5f}, {101.5f, 1.5f}});
  line.arrow_mode = ArrowMode::End;
  // The arrowhead reaches 9.5 past the end and 12.5 to either side. Its rear part lies within the
  // length of the line, so the left edge stays at -1.5.
  expect_box(bounds(line), {{-1.5f, -12.5f}, {109.5f, 12.5f}});
  // The start arrow points away from ctrl1 even on a straight line.
  line.arrow_mode = ArrowMode::Start;
  line.ctrl1 = Vec2{0, -50};
  // The direction from ctrl1 to the start is +y, so the head is turned a quarter: 9.5 past the tip
  // in y, 15.5 back, and 12.5 to either side in x.
  expect_box(bounds(line), {{-12.5f, -15.5f}, {101.5f, 9.5f}});
}

TEST(Curve, PolylineMiterTipAndTheCasesWithout) {
  PolylineGeometry corner;
  corner.points = {{0, 0}, {100, 0}, {100, 100}};
  corner.thickness = 10;
  // The plain margin is 5.5, half the thickness plus 0.5. The right-angled corner at (100, 0) puts
  // its miter tip at (105, -5), and the same margin around that tip gives 110.5 and -10.5.
  expect_box(bounds(corner), {{-5.5f, -10.5f}, {110.5f, 105.5f}}, "miter");

  // Each case edits a fresh copy of the corner, so exactly one property differs from the mitered
  // polyline and the plain 5.5 margin must be left on every side.
  const auto without = [&](auto edit, const char* what) {
    PolylineGeometry p = corner;
    edit(p);
    expect_box(bounds(p), {{-5.5f, -5.5f}, {105.5f, 105.5f}}, what);
  };
  without([](PolylineGeometry& p) { p.joint_rounded = true; }, "rounded joint");
  without([](PolylineGeometry& p) { p.round_caps = true; }, "round caps");
  without([](PolylineGeometry& p) { p.pattern = LineElementPattern::Dotted; }, "dotted");
  without([](PolylineGeometry& p) { p.pattern = LineElementPattern::Wavy; }, "wavy");
  without([](PolylineGeometry& p) { p.handles = HandleList(3); }, "empty handle list");
  // Smoothing bounds the curve exactly as the same handles stored would: no miter either.
  PolylineGeometry smooth = corner;
  smooth.auto_smooth = true;
  PolylineGeometry stored = corner;
  // The first segment gets controls (16.7, 0) and (83.3, -16.7) and dips to about y = -7.4. With
  // the margin the box reaches about -12.9, which is why the last check can demand less than -5.5.
  stored.handles = auto_smooth_handles_for(corner.points);
  EXPECT_EQ(bounds(smooth), bounds(stored));
  EXPECT_LT(bounds(smooth).min.y, -5.5f);
}

TEST(Curve, PolylineEdgeShapes) {
  PolylineGeometry one;
  one.points = {{5, 5}};
  one.arrow_mode = ArrowMode::Both;
  // One point gives no direction, so neither arrowhead counts and only the 1.5 margin remains.
  // With no points at all there is not even a margin.
  expect_box(bounds(one), {{3.5f, 3.5f}, {6.5f, 6.5f}});
  expect_box(bounds(PolylineGeometry{}), {});

  PolylineGeometry closed;
  closed.points = {{0, 0}, {100, 0}, {100, 100}};
  closed.closed = true;
  closed.joint_rounded = true;
  // The path ignores the closing segment; the bounds hold it.
  EXPECT_EQ(evaluate_at_arc_length(closed, 1.0f), (Vec2{100, 100}));
  // The open path is 200 long, so 0.75 is 150: the whole first leg and half of the second.
  // Counting the closing diagonal would put the point elsewhere.
  EXPECT_EQ(evaluate_at_arc_length(closed, 0.75f), (Vec2{100, 50}));

  PolylineGeometry arrows;
  arrows.points = {{0, 0}, {100, 0}};
  arrows.arrow_mode = ArrowMode::End;
  expect_box(bounds(arrows), {{-1.5f, -12.5f}, {109.5f, 12.5f}});
}

TEST(Curve, AutoSmoothHandles) {
  const std::vector<Vec2> points = {{0, 0}, {10, 0}, {20, 10}};
  const auto h = auto_smooth_handles_for(points);
  ASSERT_EQ(h.size(), 3u);
  // ASSERT_TRUE leaves only this lambda, so a missing handle is reported without being
  // dereferenced and the remaining checks still run.
  const auto near = [](std::optional<Vec2> v, Vec2 e) {
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->x, e.x, 1e-5f);
    EXPECT_NEAR(v->y, e.y, 1e-5f);
  };
  EXPECT_FALSE(h[0].in_handle);
  near(h[0].out_handle, {10.0f / 6, 0});
  // Handles are offsets from their point. An inner point takes a sixth of the vector between its
  // neighbours, here (20, 10) / 6, and its negative on the incoming side, so the tangent is
  // continuous. An end point uses its single neighbour.
  near(h[1].in_handle, {-20.0f / 6, -10.0f / 6});
  near(h[1].out_handle, {20.0f / 6, 10.0f / 6});
  near(h[2].in_handle, {-10.0f / 6, -10.0f / 6});
  EXPECT_FALSE(h[2].out_handle);
  EXPECT_EQ(auto_smooth_handles_for(std::vector<Vec2>{{1, 1}}), HandleList(1));

  PolylineGeometry stored;
  stored.points = points;
  // The stored handle differs from the computed one on purpose, so the two checks can tell which
  // list was taken: auto_smooth overrides what is stored.
  stored.handles = HandleList{{std::nullopt, Vec2{1, 1}}, {}, {}};
  EXPECT_EQ(effective_handles(stored), stored.handles);
  stored.auto_smooth = true;
  EXPECT_EQ(effective_handles(stored), h);
}

TEST(CurveShared, CoordinatesAboutAPivot) {
  using coords::inverse_transform_point;
  using coords::transform_point;
  const Transform t{{10, 20}, {2, 3}, 0.7f, 0};
  const Vec2 pivot{5, 5};
  // Uneven scale together with rotation makes the order of steps matter: the inverse comes back to
  // (8, -4) only if it undoes them in reverse.
  const Vec2 w = transform_point(t, {8, -4}, pivot);
  const Vec2 back = inverse_transform_point(t, w, pivot);
  EXPECT_NEAR(back.x, 8.0f, 1e-4f);
  EXPECT_NEAR(back.y, -4.0f, 1e-4f);
  // A zero scale leaves that axis undivided instead of dividing by zero.
  const Transform flat{{0, 0}, {0, 1}, 0, 0};
  EXPECT_EQ(inverse_transform_point(flat, {7, 7}, {}), (Vec2{7, 7}));
  EXPECT_EQ(coords::local_to_world(Transform{{1, 1}, {2, 2}, 0, 0}, {3, 4}), (Vec2{7, 9}));
}

TEST(CurveShared, PolylineArcLengthAndProjection) {
  const std::vector<Vec2> points = {{0, 0}, {100, 0}, {100, 100}};
  EXPECT_EQ(coords::evaluate_polyline_at_arc_length(points, nullptr, 0.75f), (Vec2{100, 50}));
  EXPECT_EQ(coords::evaluate_polyline_at_arc_length({}, nullptr, 0.5f), (Vec2{}));
  // The nearest point is (100, 50), 150 along a path of 200. A single point, or two equal ones,
  // has no length and gives 0.5 as a line does.
  EXPECT_FLOAT_EQ(coords::project_point_to_polyline(points, nullptr, {150, 50}), 0.75f);
  EXPECT_EQ(coords::project_point_to_polyline(std::vector<Vec2>{{1, 1}}, nullptr, {}), 0.5f);
  EXPECT_EQ(coords::project_point_to_polyline(std::vector<Vec2>{{1, 1}, {1, 1}}, nullptr, {}), 0.5f);

  // A curved segment: both handles needed; the middle of a symmetric arc projects to 0.5.
  const std::vector<Vec2> two = {{0, 0}, {100, 0}};
  // The segment uses the first point's outgoing and the second's incoming offset, which gives
  // controls (0, 100) and (100, 100), the same curve as arc().
  const HandleList curved = {{std::nullopt, Vec2{0, 100}}, {Vec2{0, 100}, std::nullopt}};
  const Vec2 mid = coords::evaluate_polyline_at_arc_length(two, &curved, 0.5f);
  EXPECT_NEAR(mid.x, 50.0f, 0.05f);
  EXPECT_NEAR(mid.y, 75.0f, 0.05f);
  EXPECT_NEAR(coords::project_point_to_polyline(two, &curved, {50, 200}), 0.5f, 1e-5f);
  const HandleList one_sided = {{std::nullopt, Vec2{0, 100}}, {}};
  EXPECT_EQ(coords::evaluate_polyline_at_arc_length(two, &one_sided, 0.5f), (Vec2{50, 0}));
}

TEST(CurveShared, SubdivisionAndLinearHandles) {
  // Repeated halving: the sides' midpoints are (0, 50), (50, 100) and (100, 50), theirs are (25,
  // 75) and (75, 75), and the last is the split point (50, 75), shared by both halves.
  const auto halves = coords::subdivide_bezier({0, 0}, {0, 100}, {100, 100}, {100, 0});
  EXPECT_EQ(halves.first[3], (Vec2{50, 75}));
  EXPECT_EQ(halves.first[1], (Vec2{0, 50}));
  EXPECT_EQ(halves.second[1], (Vec2{75, 75}));
  EXPECT_EQ(halves.second[2], (Vec2{100, 50}));
  EXPECT_TRUE(coords::handles_are_linear(HandleList{}));
  EXPECT_TRUE(coords::handles_are_linear(HandleList(3)));
  // A handle that is present counts even with a zero offset; only absent handles make the list
  // linear.
  EXPECT_FALSE(coords::handles_are_linear(HandleList{{}, {Vec2{}, std::nullopt}}));
}

TEST(Curve, CurveFunctionsAllocateNothingButComputedHandles) {
  const auto line = arc();
  PolylineGeometry poly;
  poly.points = {{0, 0}, {50, 20}, {100, 0}, {150, 40}};
  // Computed outside the measured call, so the list's own allocation is not counted there.
  poly.handles = auto_smooth_handles_for(poly.points);
  poly.arrow_mode = ArrowMode::Both;
  EXPECT_EQ(allocations_of([&] {
              (void)evaluate_at_arc_length(line, 0.3f);
              (void)project_point_to_line(line, {20, 20});
              (void)bounds(line);
              (void)evaluate_at_arc_length(poly, 0.3f);
              (void)bounds(poly);
              (void)coords::project_point_to_polyline(poly.points, &*poly.handles, {20, 20});
            }),
            0u);
  poly.auto_smooth = true;
  // The stored handles are now passed over and a new list is computed on each call; that list is
  // the one allocation.
  EXPECT_EQ(allocations_of([&] { (void)evaluate_at_arc_length(poly, 0.3f); }), 1u);
  EXPECT_EQ(allocations_of([&] { (void)bounds(poly); }), 1u);
}

}  // namespace
}  // namespace varkel_plugin_line_element::curve
