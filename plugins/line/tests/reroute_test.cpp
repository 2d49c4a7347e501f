// The elbow reroute: which side pair and route the chooser takes between two bound rectangles,
// and what the reroute writes; random boards for the invariants every written route keeps.
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <varkel_core/components/core.hpp>

#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>

#include "connector_board.hpp"

namespace varkel_plugin_line::reroute {
namespace {

using testing::ConnectorBoard;
using testing::Points;
using varkel_plugin_line_element::binding::FixedSide;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_line_element::components::VertexHandles;

// The current side comes first, and in both cases the others follow in the order top, right,
// bottom, left.
TEST(Reroute, SideCandidatesAndSmallOperations) {
  EXPECT_EQ(side_candidates(Side::Bottom), (std::array{Side::Bottom, Side::Top, Side::Right, Side::Left}));
  EXPECT_EQ(side_candidates(Side::Top), (std::array{Side::Top, Side::Right, Side::Bottom, Side::Left}));
  // The union takes the smallest and largest of each coordinate: x starts at -5 from the second
  // box and y at 0 from the first. An absent box is skipped and does not pull the result towards
  // the origin.
  EXPECT_EQ(union_optional_bounds({{0, 0}, {10, 10}}, BoundingBox{{-5, 2}, {3, 4}}, std::nullopt),
            (BoundingBox{{-5, 0}, {10, 10}}));
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  const EntityId group = b.world.spawn_empty();
  b.world.put(group, varkel_core::components::Group{});
  b.world.put(group, varkel_core::components::GroupMembers{{a}});
  const std::vector<EntityId> targets{a, c};
  // A route has to reach the target inside the group, so a group that holds a target must not
  // block it. With only c as a target the same group is in the way.
  EXPECT_FALSE(is_group_obstacle(b.world, group, targets)) << "it holds a target";
  EXPECT_TRUE(is_group_obstacle(b.world, group, std::vector<EntityId>{c}));
  const EntityId closed = b.connector({{0, 0}, {10, 0}, {10, 10}}, std::nullopt, std::nullopt);
  EXPECT_FALSE(is_shape_polyline(b.world, closed));
  // The points stay the same; the closed flag alone turns the open line into a shape.
  b.world.get_mut<PolylineGeometry>(closed)->closed = true;
  EXPECT_TRUE(is_shape_polyline(b.world, closed));
  // An unbound end adds no entry, so the list may be shorter than two.
  EXPECT_EQ(owner_target_ids(LineBinding{std::nullopt, ConnectorBoard::automatic(c, Side::Left)}),
            std::vector<EntityId>{c});
  const std::vector<Obstacle> boxes{{std::nullopt, {{40, -10}, {60, 10}}}};
  // The line enters the box at x = 40 and leaves it at x = 60, which counts as one crossing, not
  // two. Running along the edge y = 10 counts as none, so a route may touch a box.
  EXPECT_EQ(count_contour_crossings(Points{{0, 0}, {100, 0}}, boxes), 1);
  EXPECT_EQ(count_contour_crossings(Points{{0, 10}, {100, 10}}, boxes), 0) << "along an edge";
}

// The second rectangle spans x 175 to 225 and y -150 to 150, so the line runs straight through it.
// With one end free the reroute still leaves the points alone and never asks the router.
TEST(Reroute, OneBoundEndIsNeverChanged) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100);
  b.rect({200, 0}, 50, 300);
  const Points through{{50, 0}, {500, 0}};
  const EntityId line = b.connector(through, ConnectorBoard::automatic(a, Side::Right), std::nullopt);
  commit_reroute_line(b.world, line, b.router);
  EXPECT_EQ(b.points(line), through);
  EXPECT_EQ(b.routed, 0);
}

// The right anchor of the first box is (50, 0) and the left one of the second is (350, 0). A
// straight line without turns cannot be beaten, so points and sides must come back as they were.
TEST(Reroute, CurrentSidesKeptWhenBest) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  const EntityId line =
      b.connector({{50, 0}, {350, 0}}, ConnectorBoard::automatic(a, Side::Right), ConnectorBoard::automatic(c, Side::Left));
  commit_reroute_line(b.world, line, b.router);
  EXPECT_EQ(b.points(line), (Points{{50, 0}, {350, 0}}));
  EXPECT_EQ(b.binding(line).start->side, Side::Right);
  EXPECT_EQ(b.binding(line).end->side, Side::Left);
}

// From top to top the stored path needs two turns, at (0, 110) and (400, 110); from right to left
// it needs none. The number of turns therefore weighs more than keeping the sides.
TEST(Reroute, FewerTurnsWinThoughBothSidesChange) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  const EntityId line = b.connector({{0, 50}, {0, 110}, {400, 110}, {400, 50}}, ConnectorBoard::automatic(a, Side::Top),
                                    ConnectorBoard::automatic(c, Side::Top));
  // Clears the marks left by the setup, so that the two changes checked below can only come from
  // the reroute.
  b.world.dirty.clear();
  commit_reroute_line(b.world, line, b.router);
  EXPECT_EQ(b.points(line), (Points{{50, 0}, {350, 0}}));
  EXPECT_EQ(b.binding(line).start->side, Side::Right);
  EXPECT_EQ(b.binding(line).end->side, Side::Left);
  EXPECT_TRUE(b.world.dirty.is_component_changed<LineBinding>(line)) << "the new sides travel with the points";
  EXPECT_TRUE(b.world.dirty.is_component_changed<PolylineGeometry>(line));
}

TEST(Reroute, TiesGoToFewerCrossedConnectorsThenTheShorter) {
  // Two L routes of one turn and one side change each: right to bottom (650 long) and top to
  // left (600 long); the Z of the stored sides needs two turns.
  const auto setup = [](ConnectorBoard& b) {
    // The anchors are right (50, 0) and top (0, 50) on the first box, left (350, 300) and bottom
    // (450, 250) on the second. Right to bottom turns at (450, 0) and measures 400 + 250; top to
    // left turns at (0, 300) and measures 250 + 350.
    const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({450, 300}, 200, 100);
    return b.connector({{50, 0}, {200, 0}, {200, 300}, {350, 300}}, ConnectorBoard::automatic(a, Side::Right),
                       ConnectorBoard::automatic(c, Side::Left));
  };
  ConnectorBoard shorter;
  const EntityId line = setup(shorter);
  commit_reroute_line(shorter.world, line, shorter.router);
  EXPECT_EQ(shorter.binding(line).start->side, Side::Top);
  EXPECT_EQ(shorter.binding(line).end->side, Side::Left);
  EXPECT_EQ(ortho_paths::orthogonal_turn_count(shorter.points(line)), 1);

  ConnectorBoard crossed;
  const EntityId other_line = setup(crossed);
  // Another connector across the shorter route's first leg.
  const EntityId other = crossed.world.spawn_empty();
  crossed.world.put(other, Transform{});
  LineGeometry across;
  // The other connector meets the leg at x = 0 in (0, 150). The longer route runs along y = 0 and
  // x = 450 and stays clear of it, so one crossing outweighs the 50 units it is longer.
  across.start = {-100, 150};
  across.end = {100, 150};
  crossed.world.put(other, across);
  commit_reroute_line(crossed.world, other_line, crossed.router);
  EXPECT_EQ(crossed.binding(other_line).start->side, Side::Right);
  EXPECT_EQ(crossed.binding(other_line).end->side, Side::Bottom);
}

// The rectangle in the middle spans x 170 to 230 and y -100 to 100, right across the stored
// straight line. The sides are left unchecked on purpose of the invariants: the route must miss
// the box and stay axis-aligned.
TEST(Reroute, AnObstacleSendsTheRouteAround) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  b.rect({200, 0}, 60, 200);
  const EntityId line =
      b.connector({{50, 0}, {350, 0}}, ConnectorBoard::automatic(a, Side::Right), ConnectorBoard::automatic(c, Side::Left));
  commit_reroute_line(b.world, line, b.router);
  const Points& path = b.points(line);
  const std::vector<Obstacle> blocker{{std::nullopt, {{170, -100}, {230, 100}}}};
  EXPECT_EQ(count_contour_crossings(path, blocker), 0);
  EXPECT_TRUE(ortho_paths::is_axis_aligned(path, 0.001f));
  EXPECT_GT(b.routed, 0);
}

// Two anchors matter for a fixed end. Routing aims at the line of the bounding box, while the
// written path has to end on the outline of the shape, which may lie further in.
TEST(Reroute, FixedSideKeepsItsSideAndReachesTheOutline) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100);
  // A diamond: its top point at t 0.25 lies inside the box, below the box's top line.
  const EntityId diamond = b.world.spawn_empty();
  b.world.put(diamond, Transform{{400, 0}, {1, 1}, 0});
  b.world.put(diamond, BoundingBox{{-50, -50}, {50, 50}});
  b.world.put(diamond, varkel_plugin_shape_element::components::Geometry::sized(
                                    varkel_plugin_shape_element::components::ShapeKind::Diamond, 100, 100));
  // A diamond touches the line y = 50 only at its tip in the middle of the top side, so at t 0.25
  // the two anchors must differ.
  const LineBindingEnd fixed{diamond, FixedSide{0.25f}, Side::Top};
  const auto route_anchor = resolve_route_anchor_for_side_commit(fixed, b.world, Side::Top, nullptr);
  ASSERT_TRUE(route_anchor);
  EXPECT_FLOAT_EQ(route_anchor->y, 50.0f) << "pushed onto the box's top line";
  // A fixed end has an anchor for its own side only. The empty answer for another side is what
  // keeps the chooser from moving it there.
  EXPECT_FALSE(resolve_route_anchor_for_side_commit(fixed, b.world, Side::Left, nullptr)) << "another side";
  const auto outline = resolve_anchor_for_side_commit(fixed, b.world, Side::Top, nullptr);
  ASSERT_TRUE(outline);
  EXPECT_LT(outline->y, 50.0f);

  const EntityId line = b.connector({{50, 0}, {200, 0}, {200, 200}, {route_anchor->x, 200}, *outline},
                                    ConnectorBoard::automatic(a, Side::Right), fixed);
  b.rect({420, 150}, 20, 20);  // something in the way of the current path above the diamond
  commit_reroute_line(b.world, line, b.router);
  EXPECT_EQ(b.binding(line).end->side, Side::Top);
  // The last point is compared exactly with the outline anchor, so a path that stops at the box
  // line would fail. The piece from the box line inwards must be axis-aligned as well.
  EXPECT_EQ(b.points(line).back(), *outline);
  EXPECT_TRUE(ortho_paths::is_axis_aligned(b.points(line), 0.001f));
}

// The stored path has four points and the new one two, so handles kept by index would no longer
// fit and are dropped. The user_routed flag goes too, because the points are no longer the user's.
TEST(Reroute, WritesPointsHandlesFlagAndKeepsTheLabelPoint) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  const EntityId line = b.connector({{0, 50}, {0, 200}, {400, 200}, {400, 50}}, ConnectorBoard::automatic(a, Side::Top),
                                    ConnectorBoard::automatic(c, Side::Top));
  auto* polyline = b.world.get_mut<PolylineGeometry>(line);
  polyline->user_routed = true;
  polyline->handles = std::vector<VertexHandles>(4);
  const EntityId text = b.world.spawn_empty();
  b.world.put(text, Transform{});
  b.world.put(line, components::LineLabel{text, 0.5f});
  // The label's point before: the middle of the top run, (200, 200).
  commit_reroute_line(b.world, line, b.router);
  const auto& written = *b.world.get<PolylineGeometry>(line);
  EXPECT_FALSE(written.handles);
  EXPECT_FALSE(written.user_routed);
  EXPECT_EQ(written.points, (Points{{50, 0}, {350, 0}}));
  // The nearest point to (200, 200) on the new line from (50, 0) to (350, 0) is (200, 0), and (200
  // - 50) / 300 is 0.5. The old point has to be worked out before the points are replaced.
  const float t = b.world.get<components::LineLabel>(line)->position;
  EXPECT_FLOAT_EQ(t, 0.5f) << "(200, 200) is nearest (200, 0), halfway along";
  // A label off the middle keeps its point, not its parameter.
  const EntityId moved = b.connector({{0, 50}, {0, 200}, {400, 200}, {400, 50}}, ConnectorBoard::automatic(a, Side::Top),
                                     ConnectorBoard::automatic(c, Side::Top));
  b.world.put(moved, components::LineLabel{text, 0.4f});
  // Has to be read before the reroute, which overwrites the points this position is measured on.
  // Afterwards x must be the same, while y drops to the new line at 0.
  const Vec2 before = label_utils::evaluate_polyline_at_t(*b.world.get<PolylineGeometry>(moved), 0.4f);
  commit_reroute_line(b.world, moved, b.router);
  const Vec2 after =
      label_utils::evaluate_polyline_at_t(*b.world.get<PolylineGeometry>(moved), b.world.get<components::LineLabel>(moved)->position);
  EXPECT_NEAR(after.x, before.x, 0.01f);
  EXPECT_NEAR(after.y, 0.0f, 0.01f);
}

// Calls the chooser directly, without writing anything. With the flag after the points set, it
// still gives an answer, made of the stored points and found without a single router call.
TEST(Reroute, KeepShapeRoutesNothingInTheSearch) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  const Points points{{50, 0}, {350, 0}};
  const auto chosen = choose_best_orthogonal_path_commit(
      b.world,
      ChooserInput{b.world.spawn_empty(), ConnectorBoard::automatic(a, Side::Right),
                   ConnectorBoard::automatic(c, Side::Left), points, true, Transform{}, Transform{}},
      b.router);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(b.routed, 0);
  EXPECT_EQ(chosen->path, points);
}

// Anchors and boxes are found on the board, but points and bounds are stored relative to the
// connector. The route from (50, 0) to (350, 0) is therefore written as (0, 0) to (300, 0).
TEST(Reroute, BoundsInTheConnectorsFrame) {
  ConnectorBoard b;
  const EntityId a = b.rect({0, 0}, 100, 100), c = b.rect({400, 0}, 100, 100);
  // Moved by (50, 0): its local points lie 50 left of the board's.
  const EntityId line = b.connector({{0, 50}, {0, 200}, {350, 200}, {350, 50}}, ConnectorBoard::automatic(a, Side::Top),
                                    ConnectorBoard::automatic(c, Side::Top), Transform{{50, 0}, {1, 1}, 0});
  commit_reroute_line(b.world, line, b.router);
  EXPECT_EQ(b.points(line), (Points{{0, 0}, {300, 0}}));
  // On the board the two targets together span (-50, -50) to (450, 50). Taking away the shift of
  // 50 in x gives the expected box; the route lies inside and adds nothing.
  const BoundingBox box = *b.world.get<BoundingBox>(line);
  EXPECT_EQ(box, (BoundingBox{{-100, -50}, {400, 50}})) << "both targets, in the connector's frame";
}

// Random boards: 1 to 30 rectangles, two of them bound. Every written route is axis-aligned,
// starts and ends on the targets' outlines and crosses no other rectangle.
TEST(Reroute, RandomBoards) {
  // Counts the boards whose points changed, because the others skip the checks below.
  int rerouted = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    // Each board has its own generator, so a failing seed can be run alone. The distributions may
    // give other numbers with another standard library, so a seed names the same board only within
    // one.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-600.0f, 600.0f), size(20.0f, 160.0f);
    std::uniform_int_distribution<int> count(1, 30), side(0, 3);
    ConnectorBoard b;
    // The targets stand at x -500 and 500 and reach inwards to -450 and 450. Dividing by 3 keeps
    // their y between -200 and 200.
    const EntityId a = b.rect({-500, coord(rng) / 3}, 100, 100);
    const EntityId c = b.rect({500, coord(rng) / 3}, 100, 100);
    std::vector<BoundingBox> others;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      // The factor 0.6 holds the centre within 360 of the middle. With at most 80 of half width a
      // rectangle reaches 440, so it never touches a target and both ends can always be left. The
      // braces also fix the order of the two draws, x before y.
      const Vec2 centre{coord(rng) * 0.6f, coord(rng)};
      const float w = size(rng), h = size(rng);
      b.rect(centre, w, h);
      others.push_back({{centre.x - w / 2, centre.y - h / 2}, {centre.x + w / 2, centre.y + h / 2}});
    }
    const Side s = static_cast<Side>(side(rng)), e = static_cast<Side>(side(rng));
    const Vec2 from = *resolve_anchor_for_side_commit(ConnectorBoard::automatic(a, s), b.world, s, nullptr);
    const Vec2 to = *resolve_anchor_for_side_commit(ConnectorBoard::automatic(c, e), b.world, e, nullptr);
    // A plain L between the anchors, laid without regard to boxes or to the direction the sides
    // face, so that the reroute often has something to improve.
    const Points before{from, {from.x, to.y}, to};
    const EntityId line = b.connector(before, ConnectorBoard::automatic(a, s), ConnectorBoard::automatic(c, e));
    commit_reroute_line(b.world, line, b.router);
    const Points& after = b.points(line);
    // An unchanged path is the simple L from above, which promises none of the invariants.
    if (after == before) continue;
    ++rerouted;
    EXPECT_TRUE(ortho_paths::is_axis_aligned(after, 0.001f)) << "seed " << seed;
    const LineBinding& bound = b.binding(line);
    // The anchors are resolved again from the written binding, because the reroute may have
    // changed the sides drawn above.
    EXPECT_EQ(after.front(), *resolve_anchor_for_side_commit(*bound.start, b.world, bound.start->side, nullptr))
        << "seed " << seed;
    EXPECT_EQ(after.back(), *resolve_anchor_for_side_commit(*bound.end, b.world, bound.end->side, nullptr))
        << "seed " << seed;
    std::vector<Obstacle> blockers;
    for (const auto& box : others) blockers.push_back({std::nullopt, box});
    EXPECT_EQ(count_contour_crossings(after, blockers), 0) << "seed " << seed;
  }
  // More than half of the 200 boards must be rerouted; otherwise the skip above could leave the
  // test passing with hardly anything checked.
  EXPECT_GT(rerouted, 100);
}

}  // namespace
}  // namespace varkel_plugin_line::reroute
