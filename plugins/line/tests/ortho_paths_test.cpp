// The elbow connector toolbox: measures, the shaping operations with their tolerances, and
// properties of random paths that every caller relies on (ends kept, removers never grow).
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_line/ortho_paths.hpp>

namespace varkel_plugin_line::ortho_paths {
namespace {

using Points = std::vector<Vec2>;
// Passed where an end's transform is present: local and world directions then agree, so a top side
// faces +y and a left side −x.
const Transform kIdentity{};
// Stands for an end whose transform is absent, which differs from an identity one: such an end is
// not measured for clearance and gets no leg of its own.
const std::optional<Transform> kNone;

TEST(OrthoPaths, SidePoints) {
  // 100 wide and 40 high around the origin, with y pointing up, so the top side is the one at y =
  // 20.
  const BoundingBox box{{-50, -20}, {50, 20}};
  EXPECT_EQ(side_center_local(box, Side::Top), (Vec2{0, 20}));
  EXPECT_EQ(side_center_local(box, Side::Left), (Vec2{-50, 0}));
  // t runs from the low to the high coordinate along a side: −50 + 0.25 * 100 = −25 on the bottom.
  EXPECT_EQ(side_point_local(box, Side::Bottom, 0.25f), (Vec2{-25, -20}));
  EXPECT_EQ(side_point_local(box, Side::Right, 1.5f), (Vec2{50, 20})) << "t clamped to the far corner";
  EXPECT_EQ(side_point_local(box, Side::Left, -1.0f), (Vec2{-50, -20}));
}

TEST(OrthoPaths, OnePointPath) {
  const Points one{{3, 4}};
  EXPECT_EQ(orthogonal_turn_count(one), 0);
  EXPECT_EQ(path_length(one), 0.0f);
  // Lambdas without captures convert to plain function pointers, which gives operations with
  // different parameter lists one signature. A new shaping operation can join the list as long as
  // its lambda captures nothing.
  for (const auto& shape : std::vector<void (*)(Points&)>{
           [](Points& p) { force_orthogonal(p); }, [](Points& p) { remove_collinear_ortho(p); },
           [](Points& p) { enforce_entry_legs(p, Side::Top, kIdentity, Side::Bottom, kIdentity); },
           [](Points& p) { expand_short_entry_corridors(p, Side::Top, kIdentity, Side::Bottom, kIdentity); },
           [](Points& p) { finalize_entry_legs(p, Side::Top, kIdentity, Side::Bottom, kIdentity, {}); },
           [](Points& p) { remove_short_endpoint_stairs(p, Side::Top, Side::Bottom, {}); }}) {
    // A fresh copy for each operation, so a change made by one cannot show up as a failure of the
    // next.
    Points p = one;
    shape(p);
    EXPECT_EQ(p, one);
  }
  EXPECT_EQ(simplify_orthogonal_path(one, true, true), one);
  EXPECT_EQ(orthogonalize_with_inserts(one, Side::Top, Side::Left), one);
  // One point has no leg, and both checks answer false for it instead of passing for lack of
  // anything to test.
  EXPECT_FALSE(has_required_entry_clearance(one, Side::Top, kIdentity, Side::Bottom, kIdentity));
  EXPECT_FALSE(endpoint_legs_leave_outward(one, Side::Top, kIdentity, Side::Bottom, kIdentity));
}

TEST(OrthoPaths, TurnsIgnoreTinySegments) {
  // The 0.01 step between two horizontal runs is skipped, so they count as one direction. Counted
  // as a segment of its own it would add two turns, and a route with rounding noise would look
  // worse than a straight one.
  EXPECT_EQ(orthogonal_turn_count(Points{{0, 0}, {50, 0}, {50, 0.01f}, {100, 0.01f}}), 0);
  EXPECT_EQ(orthogonal_turn_count(Points{{0, 0}, {50, 0}, {50, 50}, {100, 50}}), 2);
  // Lengths are Euclidean, so diagonal segments are measured too: 5 for the 3-4-5 segment plus 6
  // for the vertical one.
  EXPECT_FLOAT_EQ(path_length(Points{{0, 0}, {3, 4}, {3, 10}}), 11.0f);
}

TEST(OrthoPaths, ForceOrthogonal) {
  // The inserted corner takes x from the later point and y from the earlier one, so the split goes
  // horizontal first: (10, 0).
  Points diagonal{{0, 0}, {10, 10}};
  force_orthogonal(diagonal);
  EXPECT_EQ(diagonal, (Points{{0, 0}, {10, 0}, {10, 10}}));
  // Off axis by 0.4, inside the 0.5 that still counts as aligned. No corner is inserted, and the
  // point is not snapped to y = 0 either.
  Points nearly{{0, 0}, {10, 0.4f}};
  force_orthogonal(nearly);
  EXPECT_EQ(nearly, (Points{{0, 0}, {10, 0.4f}}));
}

TEST(OrthoPaths, RemoveCollinear) {
  // Removing (20, 50.5) lines (0, 0), (0.5, 50) and (0.8, 50.9) up: the point before the
  // removal is tested again, so a second pass finds nothing.
  Points chain{{0, 0}, {0.5f, 50}, {20, 50.5f}, {0.8f, 50.9f}, {100, 200}};
  // First the heights 50, 50.5 and 50.9 lie within 1 of each other, so the middle point goes. That
  // leaves x values 0, 0.5 and 0.8 in a row, so (0.5, 50) goes as well. Without stepping back
  // after a removal, that second one would have to wait for another call.
  remove_collinear_ortho(chain);
  EXPECT_EQ(chain, (Points{{0, 0}, {0.8f, 50.9f}, {100, 200}}));
  Points again = chain;
  remove_collinear_ortho(again);
  EXPECT_EQ(again, chain);

  Points bent{{0, 0}, {50, 0.9f}, {100, 0}};
  remove_collinear_ortho(bent);
  EXPECT_EQ(bent, (Points{{0, 0}, {100, 0}}));
  // The limit is exclusive: a bulge of 0.9 is flattened above, one of exactly 1.0 stays a bend.
  Points kept{{0, 0}, {50, 1.0f}, {100, 0}};
  remove_collinear_ortho(kept);
  EXPECT_EQ(kept.size(), 3u);
}

// The box is shrunk on all sides before the test, so a connector that touches an element or runs
// along its edge does not count as crossing it.
TEST(OrthoPaths, SegmentCrossesBoundsInset) {
  const BoundingBox box{{0, 0}, {100, 100}};
  EXPECT_FALSE(segment_crosses_bounds_inset(box, {-50, 50}, {0.3f, 50})) << "ends before the shrunk box";
  EXPECT_TRUE(segment_crosses_bounds_inset(box, {-50, 50}, {50, 50}));
  // At x = 0.2 the segment lies inside the full box for its whole height, but outside the shrunk
  // one.
  EXPECT_FALSE(segment_crosses_bounds_inset(box, {0.2f, -50}, {0.2f, 150})) << "along the edge";
  // A box 1 wide has nothing left once both sides have moved in, so even a segment straight
  // through it is no crossing.
  EXPECT_FALSE(segment_crosses_bounds_inset(BoundingBox{{0, 0}, {1, 100}}, {-5, 50}, {5, 50})) << "empty inset";
}

TEST(OrthoPaths, ObstacleAndLineCrossings) {
  const std::vector<BoundingBox> boxes{{{40, -10}, {60, 10}}, {{140, -10}, {160, 10}}, {{40, 50}, {60, 70}}};
  // The line at y = 0 passes through the first two boxes; the third starts at y = 50.
  EXPECT_EQ(count_obstacle_intersections(Points{{0, 0}, {200, 0}}, boxes), 2);
  // The way back at y = 60 adds the third box.
  EXPECT_EQ(count_obstacle_intersections(Points{{0, 0}, {200, 0}, {200, 60}, {0, 60}}, boxes), 3)
      << "each box once";
  EXPECT_EQ(count_obstacle_intersections(Points{{0, 0}}, boxes), 0);

  const Points path{{0, 0}, {100, 0}};
  // Builds a line with the bounds that belong to its points. The box starts at the first point, so
  // the list must not be empty.
  const auto other = [](Points points) {
    BoundingBox box{points.front(), points.front()};
    for (const Vec2 p : points) {
      box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
      box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
    }
    // The points are moved out only here, after the loop has read them for the box.
    return OtherLine{box, std::move(points)};
  };
  // Two connectors that meet at the same end, as when both are bound to one spot, do not count as
  // crossing.
  const std::vector<OtherLine> meeting{other({{100, 0}, {100, 50}})};
  EXPECT_EQ(count_line_crossings(path, meeting), 0) << "a shared end";
  // Cuts the path at x = 10, 20 and 30. The result is the number of lines crossed, not of crossing
  // points.
  const std::vector<OtherLine> zigzag{other({{10, -10}, {10, 10}, {20, 10}, {20, -10}, {30, -10}, {30, 10}})};
  EXPECT_EQ(count_line_crossings(path, zigzag), 1) << "three crossings of one line";
  // Stops 0.004 short of the path and still counts, so contact has a small tolerance. Unlike the
  // shared end above, this contact lies in the middle of the path.
  const std::vector<OtherLine> touching{other({{50, 0.004f}, {50, 40}})};
  EXPECT_EQ(count_line_crossings(path, touching), 1) << "an end on the path touches it";
  // The first line begins 20 above the path. The second does cut y = 0, but at x = 200, past the
  // path's end at 100.
  const std::vector<OtherLine> apart{other({{50, 20}, {50, 40}}), other({{200, -5}, {200, 5}})};
  EXPECT_EQ(count_line_crossings(path, apart), 0);
  EXPECT_EQ(count_line_crossings(Points{}, zigzag), 0);
}

TEST(OrthoPaths, OrthogonalizeWithInserts) {
  // The end follows the start's rule: a top end turns vertical first.
  EXPECT_EQ(orthogonalize_with_inserts(Points{{0, 0}, {100, 10}}, std::nullopt, Side::Top),
            (Points{{0, 0}, {0, 10}, {100, 10}}));
  // With no side at either end the corner goes horizontal first, as in force_orthogonal.
  EXPECT_EQ(orthogonalize_with_inserts(Points{{0, 0}, {100, 10}}, std::nullopt, std::nullopt),
            (Points{{0, 0}, {100, 0}, {100, 10}}));
  // The only segment is both first and last, so the two sides compete. The top start alone would
  // ask for the corner (0, 10); the right end asks for horizontal first and wins with (100, 0).
  EXPECT_EQ(orthogonalize_with_inserts(Points{{0, 0}, {100, 10}}, Side::Top, Side::Right),
            (Points{{0, 0}, {100, 0}, {100, 10}}))
      << "one segment: the end side decides";
  EXPECT_EQ(orthogonalize_with_inserts(Points{{0, 0}, {0.3f, 0}, {50, 0}}, std::nullopt, std::nullopt),
            (Points{{0, 0}, {50, 0}}));
}

TEST(OrthoPaths, SimplifyKeepsLegs) {
  // The 0.3 jog at x = 50 disappears with both its points. What remains runs from (0, 20) to (100,
  // 20.3), so a simplified path is aligned within a tolerance, not exactly.
  const Points jog{{0, 0}, {0, 20}, {50, 20}, {50, 20.3f}, {100, 20.3f}, {100, 100}};
  EXPECT_EQ(simplify_orthogonal_path(jog, false, false), (Points{{0, 0}, {0, 20}, {100, 20.3f}, {100, 100}}));
  const Points stub{{0, 0}, {0, 0.4f}, {0, 30}, {80, 30}};
  EXPECT_EQ(simplify_orthogonal_path(stub, false, false), (Points{{0, 0}, {0, 30}, {80, 30}}))
      << "a point within 0.5 merged";
  // (0, 30) lies on the straight run from (0, 0) to (0, 60) and bends nothing, but it marks where
  // the start leg ends, and the flag protects it for that reason.
  const Points legged{{0, 0}, {0, 30}, {0, 60}, {80, 60}};
  EXPECT_EQ(simplify_orthogonal_path(legged, true, false)[1], (Vec2{0, 30})) << "keep start never removes point 1";
  // A short jog between the legs goes, the legs stay.
  const Points z{{0, 0}, {0, 30}, {40, 30}, {40, 30.4f}, {100, 30.4f}, {100, 60}};
  const Points simplified = simplify_orthogonal_path(z, true, true);
  EXPECT_EQ(simplified.front(), (Vec2{0, 0}));
  EXPECT_EQ(simplified[1], (Vec2{0, 30}));
  EXPECT_EQ(simplified.back(), (Vec2{100, 60}));
}

TEST(OrthoPaths, MergingKeepsTheEnds) {
  // The last point sits on its element; merging a point 0.3 before it keeps it, not its neighbour.
  const Points near_end{{0, 0}, {0, 50}, {100, 50}, {100, 50.3f}};
  EXPECT_EQ(orthogonalize_with_inserts(near_end, std::nullopt, std::nullopt).back(), (Vec2{100, 50.3f}));
  EXPECT_EQ(simplify_orthogonal_path(near_end, false, false).back(), (Vec2{100, 50.3f}));
  // The two points are about 0.28 apart, close enough to merge, yet both are ends. Neither is
  // dropped and no corner is squeezed in between.
  EXPECT_EQ(orthogonalize_with_inserts(Points{{0, 0}, {0.2f, 0.2f}}, std::nullopt, std::nullopt),
            (Points{{0, 0}, {0.2f, 0.2f}}));
}

TEST(OrthoPaths, EntryClearance) {
  const Points vertical{{0, 0}, {0, 100}};
  // For facing sides the clearance depends on the gap between the ends: 45 for a gap of 100, 10
  // for a gap of 10, and 60 for a gap of 200.
  EXPECT_FLOAT_EQ(required_entry_clearance(vertical, Side::Top, Side::Bottom), 45.0f);
  EXPECT_FLOAT_EQ(required_entry_clearance(Points{{0, 0}, {0, 10}}, Side::Top, Side::Bottom), 10.0f);
  EXPECT_FLOAT_EQ(required_entry_clearance(Points{{0, 0}, {0, 200}}, Side::Top, Side::Bottom), 60.0f);
  // Top and left do not face each other, so the gap of 100 does not shorten the clearance and 60
  // is asked for.
  EXPECT_FLOAT_EQ(required_entry_clearance(vertical, Side::Top, Side::Left), 60.0f);
  // The gap is measured along the axis the sides face: 100 in x gives 45 again, and the offset of
  // 5 in y plays no part.
  EXPECT_FLOAT_EQ(required_entry_clearance(Points{{0, 0}, {100, 5}}, Side::Right, Side::Left), 45.0f);

  // Start on a top side (normal +y) at 0, end on a bottom side at 100: legs of 44 and more pass.
  const Points legs{{0, 0}, {0, 44}, {50, 44}, {50, 56}, {0, 56}, {0, 100}};
  // The requirement is 45 here, so legs of 44 show that a small shortfall is accepted.
  EXPECT_TRUE(has_required_entry_clearance(legs, Side::Top, kIdentity, Side::Bottom, kIdentity));
  // The end leg still measures 44; the start leg of 20 alone makes the path fail.
  const Points short_leg{{0, 0}, {0, 20}, {50, 20}, {50, 56}, {0, 56}, {0, 100}};
  EXPECT_FALSE(has_required_entry_clearance(short_leg, Side::Top, kIdentity, Side::Bottom, kIdentity));
  EXPECT_TRUE(has_required_entry_clearance(short_leg, Side::Top, kNone, Side::Bottom, kIdentity))
      << "an end without a transform is not tested";
  // Looks at direction, not length: a leg of 20 is too short for the clearance but does leave the
  // top side upward.
  EXPECT_TRUE(endpoint_legs_leave_outward(short_leg, Side::Top, kIdentity, Side::Bottom, kIdentity));
  // A bottom side faces −y, so the same upward leg now runs into its element.
  EXPECT_FALSE(endpoint_legs_leave_outward(short_leg, Side::Bottom, kIdentity, Side::Bottom, kIdentity));
  EXPECT_TRUE(endpoint_legs_leave_outward(short_leg, std::nullopt, kIdentity, Side::Bottom, kIdentity));
}

TEST(OrthoPaths, ExpandShortEntryCorridors) {
  Points path{{0, 0}, {0, 20}, {50, 20}, {50, 80}, {0, 80}, {0, 100}};
  // Each leg point moves together with its neighbour; moving (0, 20) alone would leave a diagonal
  // to (50, 20).
  expand_short_entry_corridors(path, Side::Top, kIdentity, Side::Bottom, kIdentity);
  // Clearance 45: the start leg and the segment behind it move up to 45, the end leg down to 55.
  EXPECT_EQ(path, (Points{{0, 0}, {0, 45}, {50, 45}, {50, 55}, {0, 55}, {0, 100}}));
  Points inward{{0, 0}, {0, -20}, {50, -20}, {50, 100}};
  // The left end has no transform, which leaves the start as the one end under test.
  expand_short_entry_corridors(inward, Side::Top, kIdentity, Side::Left, kNone);
  EXPECT_EQ(inward[1], (Vec2{0, -20})) << "a leg into the element is not lengthened";
  Points two{{0, 0}, {0, 5}};
  expand_short_entry_corridors(two, Side::Top, kIdentity, Side::Bottom, kIdentity);
  EXPECT_EQ(two, (Points{{0, 0}, {0, 5}})) << "the leg point of two points is the other end, which stays";
}

TEST(OrthoPaths, EnforceEntryLegs) {
  Points path{{0, 0}, {0, 30}, {100, 30}, {100, 200}};
  // The end leg starts at 200 − 60 = 140, and (100, 30) is gone. The start's leg point stands at
  // 30. The link between them is diagonal, so a caller that needs right angles has to restore them
  // afterwards.
  enforce_entry_legs(path, Side::Top, kIdentity, Side::Bottom, kIdentity);
  // The aligned first and last segments give up their far points to the legs of 60 and 60.
  EXPECT_EQ(path, (Points{{0, 0}, {0, 30}, {100, 140}, {100, 200}}));

  Points tiny{{0, 0}, {0, 0.005f}, {80, 0.005f}, {80, 50}};
  // The end has no side, so its segment keeps its far point (80, 0.005), unlike the end in the
  // case above.
  enforce_entry_legs(tiny, Side::Top, kIdentity, std::nullopt, kNone);
  EXPECT_EQ(tiny, (Points{{0, 0}, {80, 0.005f}, {80, 50}})) << "a leg point closer than 0.01 is not output";

  Points untransformed{{0, 0}, {0, 30}, {100, 30}, {100, 200}};
  enforce_entry_legs(untransformed, Side::Top, kNone, std::nullopt, kNone);
  EXPECT_EQ(untransformed, (Points{{0, 0}, {100, 30}, {100, 200}})) << "no leg, its far point still given up";
}

TEST(OrthoPaths, ShortEndpointStairs) {
  // Too short in both directions to have an axis; the 30 by 30 segment below is long enough but
  // diagonal.
  EXPECT_EQ(stair_segment({0, 0}, {0.5f, 0.5f}), std::nullopt);
  EXPECT_EQ(stair_segment({0, 0}, {30, 30}), std::nullopt);
  // Asserted because the next lines dereference the result. A drift of 0.5 across a length of 20
  // still counts as vertical.
  ASSERT_TRUE(stair_segment({0, 0}, {0.5f, -20}));
  EXPECT_TRUE(stair_segment({0, 0}, {0.5f, -20})->vertical);
  EXPECT_EQ(stair_segment({0, 0}, {0.5f, -20})->sign, -1.0f);

  // Up 40, right 20, up 40, then right: the stair at the start becomes one elbow.
  Points stair{{0, 0}, {0, 40}, {20, 40}, {20, 80}, {200, 80}};
  // Three segments collapse into one corner that joins the start's x with the far point's y: (0,
  // 80). The sideways step of 20 is what makes this a stair.
  remove_short_endpoint_stairs(stair, Side::Top, std::nullopt, {});
  EXPECT_EQ(stair, (Points{{0, 0}, {0, 80}, {200, 80}}));

  // Two segments make one plain elbow, with no stair to remove.
  Points three{{0, 0}, {0, 40}, {20, 40}};
  remove_short_endpoint_stairs(three, std::nullopt, std::nullopt, {});
  EXPECT_EQ(three, (Points{{0, 0}, {0, 40}, {20, 40}}));

  // The elbow would run through a box the stair goes round: refused.
  const std::vector<BoundingBox> boxes{{{-10, 50}, {10, 70}}};
  Points around{{0, 0}, {0, 40}, {20, 40}, {20, 80}, {200, 80}};
  // The elbow would climb x = 0 from 0 to 80, straight through the box at y 50 to 70; the stair
  // has moved over to x = 20 by then.
  remove_short_endpoint_stairs(around, Side::Top, std::nullopt, boxes);
  EXPECT_EQ(around.size(), 5u);

  // The leg at a right side must stay horizontal; the elbow's would be vertical.
  Points wrong_axis{{0, 0}, {0, 40}, {20, 40}, {20, 80}, {200, 80}};
  remove_short_endpoint_stairs(wrong_axis, Side::Right, std::nullopt, {});
  EXPECT_EQ(wrong_axis.size(), 5u);
}

TEST(OrthoPaths, AttachContourStubs) {
  Points path{{0, 10}, {0, 100}, {100, 100}};
  // (0, 10) lies between the new start and the corner, so it vanishes once the start is joined. At
  // the other end the path keeps its own (100, 100) instead of taking over the 100.2.
  attach_contour_stubs(path, Vec2{0, 0}, Vec2{100, 100.2f}, Side::Top, std::nullopt);
  EXPECT_EQ(path, (Points{{0, 0}, {0, 100}, {100, 100}})) << "the start joined; an end point within 0.5 not added";
  Points empty;
  // With no path to attach to, the two contour points become the path.
  attach_contour_stubs(empty, Vec2{1, 1}, Vec2{5, 1}, std::nullopt, std::nullopt);
  EXPECT_EQ(empty, (Points{{1, 1}, {5, 1}}));
}

TEST(OrthoPaths, FinalizeEntryLegs) {
  // Facing sides, the end far above: legs out of both sides and one cross leg.
  Points facing{{0, 0}, {0, 10}, {100, 10}, {100, 200}};
  finalize_entry_legs(facing, Side::Top, kIdentity, Side::Bottom, kIdentity, {});
  EXPECT_EQ(facing.front(), (Vec2{0, 0}));
  EXPECT_EQ(facing.back(), (Vec2{100, 200}));
  // Tolerance 0 asks for exactly equal coordinates: the finished path may not carry the small
  // slopes that the simplifying steps leave behind.
  EXPECT_TRUE(is_axis_aligned(facing, 0.0f));
  EXPECT_EQ(orthogonal_turn_count(facing), 2);
  EXPECT_TRUE(endpoint_legs_leave_outward(facing, Side::Top, kIdentity, Side::Bottom, kIdentity));

  // A top start and a left end: legs, one elbow between them.
  Points corner{{0, 0}, {200, 150}};
  // Starts from a bare diagonal, so both legs and the elbow have to be built, not adjusted. The
  // last segment must reach the left side moving in +x.
  finalize_entry_legs(corner, Side::Top, kIdentity, Side::Left, kIdentity, {});
  EXPECT_EQ(corner.front(), (Vec2{0, 0}));
  EXPECT_EQ(corner.back(), (Vec2{200, 150}));
  EXPECT_TRUE(is_axis_aligned(corner, 0.0f));
  EXPECT_TRUE(endpoint_legs_leave_outward(corner, Side::Top, kIdentity, Side::Left, kIdentity));
}

// Random finite paths of 2 to 40 points with random sides; each seed is named on failure.
struct RandomPath {
  Points points;
  std::optional<Side> start_side;
  std::optional<Side> end_side;
  // Drawn independently of the sides, so a side without a transform and a transform without a side
  // both come up.
  std::optional<Transform> start_transform;
  std::optional<Transform> end_transform;
};

// The order of the draws is part of what a seed means: adding or moving one changes the paths of
// all seeds. The standard fixes the generator's output but not that of the distributions, so a
// failing seed is sure to reproduce only with the same standard library.
RandomPath random_path(std::mt19937& rng) {
  // Five values for a side, the last meaning none, and four for the coin, which also selects the
  // kind of move.
  std::uniform_int_distribution<int> count(2, 40), side(0, 4), coin(0, 3);
  std::uniform_real_distribution<float> coord(-500.0f, 500.0f), step(-60.0f, 60.0f);
  RandomPath r;
  const int n = count(rng);
  // Braces evaluate left to right, so x is drawn before y; parentheses of a function call would
  // leave the order open.
  Vec2 p{coord(rng), coord(rng)};
  for (int i = 0; i < n; ++i) {
    r.points.push_back(p);
    // Mostly axis moves, some diagonal, some tiny.
    switch (coin(rng)) {
      case 0: p.x += step(rng); break;
      case 1: p.y += step(rng); break;
      case 2: p = {p.x + step(rng), p.y + step(rng)}; break;
      // At most 0.6 in each direction, which lands on both sides of the 0.5 tolerance where points
      // merge and segments count as aligned.
      default: p = {p.x + step(rng) / 100.0f, p.y + step(rng) / 100.0f}; break;
    }
  }
  const auto pick = [&]() -> std::optional<Side> {
    const int s = side(rng);
    // Relies on the four sides having the values 0 to 3.
    return s < 4 ? std::optional<Side>(static_cast<Side>(s)) : std::nullopt;
  };
  r.start_side = pick();
  r.end_side = pick();
  if (coin(rng) != 0) r.start_transform = Transform{};
  if (coin(rng) != 0) r.end_transform = Transform{};
  return r;
}

TEST(OrthoPaths, RandomPathProperties) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const RandomPath r = random_path(rng);
    // Copies, to be compared exactly: an end that moves even slightly would come off its element.
    const Vec2 first = r.points.front(), last = r.points.back();
    // The assertion keeps front() and back() off an empty path. It leaves just this lambda, so the
    // remaining checks of the seed still run.
    const auto ends_kept = [&](const Points& p, const char* what) {
      ASSERT_FALSE(p.empty()) << what << " seed " << seed;
      EXPECT_EQ(p.front(), first) << what << " seed " << seed;
      EXPECT_EQ(p.back(), last) << what << " seed " << seed;
    };
    const std::vector<BoundingBox> boxes{{{-100, -100}, {0, 0}}, {{50, 50}, {200, 120}}};

    Points forced = r.points;
    force_orthogonal(forced);
    ends_kept(forced, "force_orthogonal");
    // Written as i + 1 < size() because size() − 1 would wrap round on an empty path, which the
    // check above reports without stopping the test.
    for (std::size_t i = 0; i + 1 < forced.size(); ++i) {
      EXPECT_TRUE(std::abs(forced[i].x - forced[i + 1].x) <= 0.5f || std::abs(forced[i].y - forced[i + 1].y) <= 0.5f)
          << "seed " << seed << " segment " << i;
    }

    Points collinear = r.points;
    remove_collinear_ortho(collinear);
    ends_kept(collinear, "remove_collinear_ortho");
    EXPECT_LE(collinear.size(), r.points.size());
    Points again = collinear;
    remove_collinear_ortho(again);
    EXPECT_EQ(again, collinear) << "idempotent, seed " << seed;

    // Works on the forced path, so its size is compared with that one; forcing may already have
    // added corners to the original.
    const Points simplified = simplify_orthogonal_path(forced, r.start_side.has_value(), r.end_side.has_value());
    ends_kept(simplified, "simplify_orthogonal_path");
    EXPECT_LE(simplified.size(), forced.size());

    Points stairs = forced;
    remove_short_endpoint_stairs(stairs, r.start_side, r.end_side, boxes);
    ends_kept(stairs, "remove_short_endpoint_stairs");
    EXPECT_LE(stairs.size(), forced.size());
    // The elbow that replaces a stair may not run through more boxes than the stair did.
    EXPECT_LE(count_obstacle_intersections(stairs, boxes), count_obstacle_intersections(forced, boxes));

    // This operation takes its sides by value, not as optionals, so it runs just for seeds that
    // drew both.
    if (r.start_side && r.end_side) {
      Points expanded = r.points;
      expand_short_entry_corridors(expanded, *r.start_side, r.start_transform, *r.end_side, r.end_transform);
      ends_kept(expanded, "expand_short_entry_corridors");
    }
    Points legs = r.points;
    enforce_entry_legs(legs, r.start_side, r.start_transform, r.end_side, r.end_transform);
    ends_kept(legs, "enforce_entry_legs");
    Points finished = r.points;
    finalize_entry_legs(finished, r.start_side, r.start_transform, r.end_side, r.end_transform, boxes);
    ends_kept(finished, "finalize_entry_legs");
  }
}

}  // namespace
}  // namespace varkel_plugin_line::ortho_paths
