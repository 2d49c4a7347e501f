// The label gaps' geometry: a turned label's box, lines through boxes, gap lists compared and
// ordered.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_line/label_geometry.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line::label_geometry {
namespace {

using varkel_core::components::Transform;
using varkel_plugin_line_element::components::HandleList;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_line_element::components::VertexHandles;

// The width and height given to a region are half extents measured before the turn, so a quarter
// turn swaps them: the box reaches 5 from the centre along x and 30 along y. Subtracting the
// centre (10, 20) checks that the box turns about it and not about the origin.
TEST(LabelGeometry, TurnedRegionBoxes) {
  const BoundingBox quarter = label_region_aabb({{}, {10, 20}, 30, 5, std::numbers::pi_v<float> / 2});
  EXPECT_NEAR(quarter.max.x - 10, 5, 1e-4);
  EXPECT_NEAR(quarter.max.y - 20, 30, 1e-4);
  // Between the axes both half extents add to each side: 30 * cos 45° + 5 * sin 45° = 35 *
  // sqrt(0.5), about 24.75, the same in x and y.
  const BoundingBox eighth = label_region_aabb({{}, {0, 0}, 30, 5, std::numbers::pi_v<float> / 4});
  EXPECT_NEAR(eighth.max.x, 35 * std::sqrt(0.5f), 1e-4);
  EXPECT_NEAR(eighth.max.y, 35 * std::sqrt(0.5f), 1e-4);
}

TEST(LabelGeometry, SegmentsAgainstABox) {
  const BoundingBox box{{0, 0}, {10, 10}};
  struct Case {
    Vec2 a, b;
    bool hits;
  };
  // Contact counts as a hit, edges included. The last case spans the box's whole height but stays
  // left of it, so overlap on one axis alone is not enough.
  for (const auto& [a, b, hits] : {
           Case{{2, 2}, {8, 8}, true},         // inside
           Case{{10, 5}, {20, 5}, true},       // touching an edge at its end
           Case{{-5, 5}, {15, 5}, true},       // through
           Case{{-5, 10}, {15, 10}, true},     // along the top edge
           Case{{-5, 10.01f}, {15, 10.01f}, false},  // just beyond it
           Case{{-5, -5}, {-1, 20}, false},
       }) {
    EXPECT_EQ(segment_intersects_bounds(box, a, b), hits) << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
}

TEST(LabelGeometry, LinesThroughABox) {
  VoskWorld world;
  const BoundingBox box{{40, 20}, {60, 40}};
  // The chord start-end misses the box; the curve bulges through it.
  const EntityId curve = world.spawn(LineGeometry{});
  auto& g = *world.get_mut<LineGeometry>(curve);
  g.start = {0, 0};
  g.end = {100, 0};
  // At the middle of the curve y is 3/4 of 40 = 30 and x is 50, the centre of the box, while the
  // chord runs along y = 0, below the box's lower edge at 20.
  g.ctrl1 = Vec2{0, 40};
  g.ctrl2 = Vec2{100, 40};
  EXPECT_TRUE(line_intersects_label_region(world, curve, box));
  g.ctrl2.reset();
  EXPECT_FALSE(line_intersects_label_region(world, curve, box)) << "one control point: the chord";

  // A transform moves the line onto the box.
  const EntityId moved = world.spawn(LineGeometry{});
  world.get_mut<LineGeometry>(moved)->end = {100, 0};
  // Without its transform this line also runs along y = 0 and misses; moved up by 30 it crosses
  // the middle of the box.
  world.put(moved, Transform{{0, 30}, {1, 1}, 0});
  EXPECT_TRUE(line_intersects_label_region(world, moved, box));

  // The only point lies inside the box, yet the answer is no: a single point forms no segment to
  // test.
  PolylineGeometry one;
  one.points = {{50, 30}};
  const EntityId dot = world.spawn(one);
  EXPECT_FALSE(line_intersects_label_region(world, dot, box));

  PolylineGeometry bent;
  bent.points = {{0, 0}, {100, 0}};
  // Handles are offsets from their own vertex, incoming first and outgoing second. The second
  // vertex's incoming handle is therefore the control point (100, 40), which gives the same curve
  // as above.
  bent.handles = HandleList{VertexHandles{std::nullopt, Vec2{0, 40}}, VertexHandles{Vec2{0, 40}, std::nullopt}};
  bent.auto_smooth = false;
  const EntityId curved_polyline = world.spawn(bent);
  EXPECT_TRUE(line_intersects_label_region(world, curved_polyline, box));
  bent.handles = HandleList{VertexHandles{std::nullopt, Vec2{0, 40}}, VertexHandles{}};
  const EntityId half = world.spawn(bent);
  EXPECT_FALSE(line_intersects_label_region(world, half, box)) << "one handle: the chord";
}

TEST(LabelGeometry, GapListsComparedAndOrdered) {
  const LineGapList current{{{10, 10, 5, 5, 0}}};
  // Small differences are tolerated so that rounding does not count as a change: 0.0005 in
  // position passes, 0.002 in rotation does not. NaN has to count as changed, although every
  // ordered comparison with it is false.
  const LineGapRect near{10.0005f, 10, 5, 5, 0};
  const LineGapRect turned{10, 10, 5, 5, 0.002f};
  const LineGapRect nan{std::numeric_limits<float>::quiet_NaN(), 10, 5, 5, 0};
  EXPECT_FALSE(gap_list_changed(&current, std::span(&near, 1)));
  EXPECT_TRUE(gap_list_changed(&current, std::span(&turned, 1)));
  EXPECT_TRUE(gap_list_changed(&current, std::span(&nan, 1)));
  EXPECT_TRUE(gap_list_changed(&current, {}));
  // A missing list equals an empty one, so a line without gaps is not reported as changed.
  EXPECT_FALSE(gap_list_changed(nullptr, {}));
  EXPECT_TRUE(gap_list_changed(nullptr, std::span(&near, 1)));

  // +0 is placed ahead of -0 on purpose. The two compare equal under <, so only an ordering that
  // looks at the sign swaps them, and only signbit can tell them apart afterwards.
  std::vector<LineGapRect> rects{{0.0f, 1, 1, 1, 0}, {-0.0f, 9, 9, 9, 0}, {-1, 0, 0, 0, 0}};
  sort_gap_rects(rects);
  EXPECT_EQ(rects[0].center_x, -1);
  EXPECT_TRUE(std::signbit(rects[1].center_x)) << "-0 before +0";
  EXPECT_FALSE(std::signbit(rects[2].center_x));
}

}  // namespace
}  // namespace varkel_plugin_line::label_geometry
