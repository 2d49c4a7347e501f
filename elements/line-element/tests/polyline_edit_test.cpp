// The point rules of polyline handle edits: orthogonal corners, ends and jogs, the exact
// split of a cubic segment, the clean-up thresholds and the 12° alignment snap.
#include <varkel_plugin_line_element/polyline_edit.hpp>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>

namespace varkel_plugin_line_element::polyline_edit {
namespace {

using components::HandleList;
using components::VertexHandles;
using Points = std::vector<Vec2>;

PolylineGeometry route(Points points, bool orthogonal = true) {
  PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.orthogonal = orthogonal;
  return polyline;
}

const Points kStep{{0, 0}, {100, 0}, {100, 100}, {200, 100}};

TEST(PolylineInsertion, OrthogonalJogsKeepTheEnds) {
  struct Case {
    Points points;
    std::size_t segment;
    Vec2 at;
    Points expected;
  };
  // The moved leg takes the pointer's coordinate across it and ignores the one along it. In the
  // first row the horizontal leg goes to y = 20, its far corner follows to (100, 20), and the
  // start stays at (0, 0) with a new vertex at (0, 20).
  const Case cases[] = {
      {kStep, 0, {50, 20}, {{0, 0}, {0, 20}, {100, 20}, {100, 100}, {200, 100}}},
      {kStep, 2, {150, 130}, {{0, 0}, {100, 0}, {100, 130}, {200, 130}, {200, 100}}},
      // One leg is first and last at once: both ends stay and the leg moves through the pointer.
      {{{0, 0}, {100, 0}}, 0, {50, 30}, {{0, 0}, {0, 30}, {100, 30}, {100, 0}}},
  };
  for (const auto& c : cases) {
    auto polyline = route(c.points);
    ASSERT_TRUE(insert_vertex(polyline, c.segment, c.at));
    EXPECT_EQ(polyline.points, c.expected) << c.segment << " of " << c.points.size();
  }
  auto polyline = route(kStep);
  // A route of four points has legs 0 to 2, so 4 is refused, and a refusal must leave the points
  // as they were.
  EXPECT_FALSE(insert_vertex(polyline, 4, {0, 0}));
  EXPECT_EQ(polyline.points, kStep);
}

TEST(PolylineInsertion, PlainInsertionAddsAnEmptyHandleEntry) {
  auto polyline = route({{0, 0}, {100, 0}}, false);
  polyline.handles = HandleList(2);
  ASSERT_TRUE(insert_vertex(polyline, 0, {40, 40}));
  EXPECT_EQ(polyline.points, (Points{{0, 0}, {40, 40}, {100, 0}}));
  // The handle list runs parallel to the points, so an insertion must lengthen it too.
  EXPECT_EQ(polyline.handles->size(), 3u);
  // Past the last vertex the point is appended.
  ASSERT_TRUE(insert_vertex(polyline, 2, {150, 0}));
  EXPECT_EQ(polyline.points.back(), (Vec2{150, 0}));
}

TEST(PolylineInsertion, CurvedSegmentIsSplitThroughThePoint) {
  auto polyline = route({{0, 0}, {100, 0}}, false);
  polyline.handles = HandleList{{std::nullopt, Vec2{30, 60}}, {Vec2{-30, 60}, std::nullopt}};
  // Handles are stored as offsets from their vertex, which puts the controls at (30, 60) and (70,
  // 60) and the middle of the curve at (50, 45). This point is 25 higher. Raising both controls by
  // d lifts the middle by 3d/4, hence the 33.3 used below.
  const Vec2 p{50, 70};
  ASSERT_TRUE(insert_vertex(polyline, 0, p));
  ASSERT_EQ(polyline.points, (Points{{0, 0}, p, {100, 0}}));
  const auto& h = *polyline.handles;
  ASSERT_EQ(h.size(), 3u);
  // The halves are the curve moved through p at its middle (controls raised by 33.3).
  const Vec2 c1{30, 60 + 100.0f / 3.0f}, c2{70, 60 + 100.0f / 3.0f};
  const auto add = [](Vec2 a, Vec2 b) { return Vec2{a.x + b.x, a.y + b.y}; };
  // A half cut at the middle covers half the parameter range, so 0.5 on the left half must meet
  // 0.25 on the whole curve, and 0.5 on the right half must meet 0.75.
  const Vec2 left = curve::evaluate_bezier(0.5f, {0, 0}, *h[0].out_handle, add(p, *h[1].in_handle), p);
  const Vec2 right = curve::evaluate_bezier(0.5f, p, add(p, *h[1].out_handle), add({100, 0}, *h[2].in_handle), {100, 0});
  for (const auto& [half, whole] : {std::pair{left, curve::evaluate_bezier(0.25f, {0, 0}, c1, c2, {100, 0})},
                                    std::pair{right, curve::evaluate_bezier(0.75f, {0, 0}, c1, c2, {100, 0})}}) {
    EXPECT_NEAR(half.x, whole.x, 1e-3f);
    EXPECT_NEAR(half.y, whole.y, 1e-3f);
  }
  EXPECT_FALSE(h[0].in_handle);
  EXPECT_FALSE(h[2].out_handle);
}

TEST(PolylineVertexEdit, OrthogonalCornersAndEnds) {
  struct Case {
    Points points;
    std::size_t vertex;
    Vec2 to;
    Points expected;
  };
  // An inner vertex can go to (next.x, prev.y) or (prev.x, next.y) and takes the one nearer the
  // pointer: (80, 10) is about 22 from (100, 0) and 120 from (0, 100). An end goes where it is
  // put, and its neighbour follows on one axis so that the leg between them stays horizontal or
  // vertical.
  const Case cases[] = {
      {{{0, 0}, {50, 50}, {100, 100}}, 1, {80, 10}, {{0, 0}, {100, 0}, {100, 100}}},
      {{{0, 0}, {50, 50}, {100, 100}}, 1, {10, 80}, {{0, 0}, {0, 100}, {100, 100}}},
      {{{0, 0}, {50, 50}, {100, 100}}, 1, {50, 50}, {{0, 0}, {0, 100}, {100, 100}}},  // tie: (prev.x, next.y)
      {{{0, 0}, {100, 0}, {100, 100}}, 0, {-20, 30}, {{-20, 30}, {100, 30}, {100, 100}}},
      {{{0, 0}, {100, 0}, {100, 100}}, 2, {130, 120}, {{0, 0}, {130, 0}, {130, 120}}},
  };
  for (const auto& c : cases) {
    auto polyline = route(c.points);
    edit_polyline_vertex(polyline, c.vertex, c.to);
    EXPECT_EQ(polyline.points, c.expected) << c.vertex << " to " << c.to.x << "," << c.to.y;
  }
}

TEST(PolylineVertexEdit, FreeVerticesVanishOnlyWithoutCurves) {
  struct Case {
    const char* name;
    Vec2 to;
    bool auto_smooth;
    bool with_handle;
    std::size_t points_left;
  };
  // The neighbours are (0, 0) and (100, 0), so the target's y is its distance from the chord.
  // Being close to the chord at mid-length removes the vertex, while 1.9 units off right beside an
  // end does not. Auto-smooth or a set handle keeps the vertex, since it then shapes a curve.
  const Case cases[] = {
      {"within 2 units of a neighbour", {101, 1}, false, false, 2},
      {"on the chord, bent 3.4°", {50, 1.5f}, false, false, 2},
      {"near the chord but bent 21°", {10, 1.9f}, false, false, 3},
      {"bent 7° but 3 units off the chord", {50, 3}, false, false, 3},
      {"near a neighbour with auto-smooth", {101, 1}, true, false, 3},
      {"near a neighbour with a handle", {101, 1}, false, true, 3},
  };
  for (const auto& c : cases) {
    auto polyline = route({{0, 0}, {60, 60}, {100, 0}}, false);
    polyline.auto_smooth = c.auto_smooth;
    if (c.with_handle) polyline.handles = HandleList{{}, {std::nullopt, Vec2{5, 0}}, {}};
    edit_polyline_vertex(polyline, 1, c.to);
    EXPECT_EQ(polyline.points.size(), c.points_left) << c.name;
  }
  // An all-empty handle list follows the point count.
  auto polyline = route({{0, 0}, {60, 60}, {100, 0}}, false);
  polyline.handles = HandleList(3);
  edit_polyline_vertex(polyline, 1, {50, 0});
  // A list without a single set handle does not count as a curve, so the vertex on the chord goes
  // and takes its entry with it.
  EXPECT_EQ(polyline.handles->size(), 2u);
}

TEST(PolylineSimplify, OrthogonalRuleRemovesShortAndCollinearLegs) {
  auto polyline = route({{0, 0}, {50, 3}, {100, 0}, {103, 2}, {103, 100}});
  simplify_orthogonal_points(polyline);
  // The leg from (100, 0) to (103, 2) is about 3.6 long, and its later point is the one that
  // stays. (50, 3) lies 3 units off the line between its neighbours. The ends of the route are
  // kept.
  EXPECT_EQ(polyline.points, (Points{{0, 0}, {103, 2}, {103, 100}}));
}

TEST(VertexAlignmentSnap, TwelveDegreeCone) {
  const float r = 100.0f;
  const auto at = [&](float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    return Vec2{r * std::cos(a), r * std::sin(a)};
  };
  const Vec2 p11 = at(11.0f), p13 = at(13.0f);
  // At 11° the point keeps its x and takes the neighbour's y; at 13° it is outside the cone and
  // comes back unchanged.
  EXPECT_EQ(vertex_alignment_snap(Vec2{0, 0}, std::nullopt, p11), (Vec2{p11.x, 0}));
  EXPECT_EQ(vertex_alignment_snap(Vec2{0, 0}, std::nullopt, p13), p13);
  // Aligned with both neighbours: the first of the equally near alignments, never the
  // farther corner; a later candidate on the point itself still takes over.
  EXPECT_EQ(vertex_alignment_snap(Vec2{0, 0}, Vec2{100, 100}, {95, 5}), (Vec2{95, 0}));
  // For (95, 5) above, the candidates (95, 0) and (100, 5) are both 5 away and the corner (100, 0)
  // is 7.07 away. The point here already lies on both alignments and stays put.
  EXPECT_EQ(vertex_alignment_snap(Vec2{0, 0}, Vec2{100, 100}, {100, 0}), (Vec2{100, 0}));
  EXPECT_EQ(vertex_alignment_snap(std::nullopt, std::nullopt, {3, 4}), (Vec2{3, 4}));
}

}  // namespace
}  // namespace varkel_plugin_line_element::polyline_edit
