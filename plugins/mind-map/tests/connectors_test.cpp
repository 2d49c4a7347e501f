// The connector between a child and its parent: end points and controls, the axis of manual
// maps, the reroute around other nodes, the route helpers, and the connectors kept per child.
#include <gtest/gtest.h>

#include <varkel_plugin_mind_map/connectors.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using connectors::LineGeometry;
using connectors::Obstacle;
using connectors::PolylineGeometry;
using connectors::RouteSide;
using testing::MapWorld;
using varkel_core::entity::EntityId;
using varkel_core::Vec2;

// A parent at (0, 0) and one child, both 100 x 40, in a map with the given root members.
struct Pair : MapWorld {
  EntityId root;
  EntityId kid;
  // Both arguments are bare JSON members spliced into a record. The root's may be empty, as its
  // comma is added only when needed; the child's comma is fixed, so child_members needs at least
  // one member. Positions are centres: a node at x 300 with width 100 spans 250 to 350.
  Pair(std::string_view root_members, std::string_view child_members) {
    root = node(fmt::format(R"("x": 0, "y": 0, "width": 100, "height": 40{}{})", root_members.empty() ? "" : ", ",
                            root_members));
    kid = child(root, root, fmt::format(R"("width": 100, "height": 40, {})", child_members));
  }
  // The null second argument is the same one the sync calls below pass. The geometry is worked out
  // afresh from the world at each call, so nodes added after construction count as obstacles.
  [[nodiscard]] connectors::RoutedShape shape() const {
    auto shape = connectors::connector_geometry(world, nullptr, kid);
    EXPECT_TRUE(shape.has_value());
    return *shape;
  }
};

// Compares each axis on its own, within 0.001; the label tells which point failed.
void expect_near(Vec2 actual, Vec2 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

// The parent's right edge is at 0 + 50 and the child's left edge at 300 - 50 = 250. Both controls
// sit halfway, at x 150, each at the height of its own end, so the curve leaves and arrives level.
TEST(MindMapConnectors, TheCurveOfAnAutomaticHorizontalMap) {
  Pair p("", R"("side": "right", "x": 300, "y": 40)");
  const auto& line = std::get<LineGeometry>(p.shape().line);
  expect_near(line.start, {50, 0}, "S");
  expect_near(line.end, {250, 40}, "E");
  expect_near(*line.ctrl1, {150, 0}, "C1");
  expect_near(*line.ctrl2, {150, 40}, "C2");
  EXPECT_EQ(line.thickness, 3.0f);
  // The box starts 8 to the left of the start point at x 50, so it is wider than the bare curve.
  EXPECT_EQ(p.shape().box.min.x, 42.0f);
}

// Here the larger offset picks the axis, not the stored side. The first child is 10 across and 200
// down, so its line is vertical although its side is right: it runs from 0 + 20 to 200 - 20 = 180.
TEST(MindMapConnectors, ManualMapsPickTheAxisFromThePlaceAndAlignNearTheCentreLine) {
  Pair below(R"("auto": false)", R"("side": "right", "x": 10, "y": 200)");
  const auto& vertical = std::get<LineGeometry>(below.shape().line);
  expect_near(vertical.start, {0, 20}, "parent's +y edge");
  expect_near(vertical.end, {0, 180}, "child's -y edge, within 12 of the parent's centre line");

  Pair level(R"("auto": false)", R"("side": "right", "x": 300, "y": 10)");
  const auto& straight = std::get<LineGeometry>(level.shape().line);
  // The child's centre is at y 10, less than 12 from the parent's, so the line is drawn straight
  // at y 0 and not with a small step.
  EXPECT_EQ(straight.start.y, 0.0f);
  EXPECT_EQ(straight.end.y, 0.0f) << "at the parent's y";

  // The child lies half a unit to the right of the parent, too little to tell a direction, so the
  // stored side decides and the line leaves by the left edge at -50.
  Pair left(R"("auto": false)", R"("side": "left", "x": 0.5, "y": 0)");
  EXPECT_NEAR(std::get<LineGeometry>(left.shape().line).start.x, -50.0f, 1e-3f) << "the sign from the side";
}

TEST(MindMapConnectors, WithoutOtherNodesTheDirectShapes) {
  Pair elbow(R"("connectorStyle": "elbow")", R"("side": "right", "x": 300, "y": 40)");
  const auto& path = std::get<PolylineGeometry>(elbow.shape().line);
  // The elbow turns at x 150, midway between the two edges at 50 and 250.
  EXPECT_EQ(path.points, (std::vector<Vec2>{{50, 0}, {150, 0}, {150, 40}, {250, 40}}));
  EXPECT_TRUE(path.orthogonal);
  EXPECT_FALSE(path.handles.has_value());
}

TEST(MindMapConnectors, AnObstacleOnTheEntryPointSendsItToAnotherSide) {
  Pair p("", R"("side": "right", "x": 300, "y": 40)");
  // A node covering the child's -x anchor (250, 40) and its probe.
  p.child(p.root, p.root, R"("side": "right", "x": 215, "y": 40, "width": 40, "height": 100)");
  // Kept in a local because get_if below returns a pointer into it.
  const auto shape = p.shape();
  const auto* path = std::get_if<PolylineGeometry>(&shape.line);
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->joint_rounded);
  const Vec2 end = path->points.back();
  // These are the middles of the child's +y, -y and +x edges. Any of them passes; only the -x edge
  // at (250, 40) is ruled out.
  EXPECT_TRUE(end == Vec2(300, 60) || end == Vec2(300, 20) || end == Vec2(350, 40)) << end.x << "," << end.y;
  // The box is the extra node's own extent, written out by hand: 215 ± 20 across and 40 ± 50 up
  // and down. The test includes the handles, since a rounded corner can bulge where the bare
  // points do not.
  EXPECT_FALSE(connectors::handled_polyline_hits_obstacles(
      path->points, *path->handles, std::vector<Obstacle>{{std::nullopt, {{195, -10}, {235, 90}}}}));
}

TEST(MindMapConnectors, RouteHelpers) {
  const std::vector<Vec2> two{{0, 0}, {10, 0}};
  // Two points have no corner to round, so they come back unchanged and without handles.
  const auto [kept, no_handles] = connectors::rounded_route(two, 50.0f);
  EXPECT_EQ(kept, two);
  EXPECT_TRUE(no_handles.empty());
  const auto [corner, handles] = connectors::rounded_route(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}}, 20.0f);
  // The corner at (100, 0) gives way to two points, each 20 before or after it along its segment.
  EXPECT_EQ(corner, (std::vector<Vec2>{{0, 0}, {80, 0}, {100, 20}, {100, 100}}));
  ASSERT_EQ(handles.size(), 4u);
  // Handles are offsets from their point, not positions: about 11.05 from (80, 0). The factor is
  // the usual one for drawing a quarter circle as a cubic curve.
  EXPECT_NEAR(handles[1].out_handle->x, 20.0f * 0.5522848f, 1e-4f);
  // A corner closer than 1 to its neighbour is dropped.
  EXPECT_EQ(connectors::rounded_route(std::vector<Vec2>{{0, 0}, {0.5f, 0}, {0.5f, 100}}, 20.0f).first.size(), 2u);
  // The points at x 0.2 and 10 lie on the straight run from 0 to 20 and go; (20, 0) stays because
  // the path turns there.
  EXPECT_EQ(connectors::simplify_connector_points(std::vector<Vec2>{{0, 0}, {0.2f, 0}, {10, 0}, {20, 0}, {20, 5}}),
            (std::vector<Vec2>{{0, 0}, {20, 0}, {20, 5}}));
  // The length of 20 plus 1.5 times 7.07, which is how far the corner (0, 10) lies from the
  // straight line between the ends. A detour therefore costs more than its length alone.
  EXPECT_FLOAT_EQ(connectors::connector_route_score(std::vector<Vec2>{{0, 0}, {0, 10}, {10, 10}}, {0, 0}, {10, 10}),
                  20.0f + 1.5f * std::sqrt(50.0f));
  const std::vector<Obstacle> box{{std::nullopt, {{0, 30}, {10, 40}}}};
  // Top looks towards +y, where the box begins 20 beyond the anchor; Bottom looks the other way
  // and finds nothing.
  EXPECT_TRUE(connectors::anchor_entry_is_blocked(RouteSide::Top, box, {5, 10}));
  EXPECT_FALSE(connectors::anchor_entry_is_blocked(RouteSide::Bottom, box, {5, 10}));
}

TEST(MindMapConnectors, OnePerChildAndHiddenOnesLoseTheirBoxes) {
  Pair p("", R"("side": "right", "x": 300, "y": 40)");
  const EntityId grandchild = p.child(p.root, p.kid, R"("side": "right", "x": 500, "y": 40)");
  connectors::reconcile_connectors(p.world);
  // The second run must find the connectors of the first and add none, or the list below would
  // hold duplicates.
  connectors::reconcile_connectors(p.world);
  std::vector<EntityId> drawn;
  p.world.each<connectors::MindMapConnector>([&](EntityId, const connectors::MindMapConnector& c) { drawn.push_back(c.node); });
  EXPECT_EQ(drawn, (std::vector{p.kid, grandchild}));

  // The marker is set by hand, so this tests the geometry step without the frame update that
  // normally hides nodes under a collapsed one.
  ASSERT_TRUE(p.world.insert(grandchild, components::MindMapHidden{}).has_value());
  connectors::sync_connector_geometry(p.world, nullptr);
  std::size_t boxed = 0;
  p.world.each<connectors::MindMapConnector>([&](EntityId connector, const connectors::MindMapConnector& c) {
    const bool has_box = p.world.get<varkel_core::components::BoundingBox>(connector) != nullptr;
    EXPECT_EQ(has_box, c.node != grandchild);
    EXPECT_EQ(p.world.get<LineGeometry>(connector) != nullptr, has_box) << "a hidden connector is not drawn";
    boxed += has_box ? 1 : 0;
  });
  EXPECT_EQ(boxed, 1u);
  (void)p.world.remove<components::MindMapHidden>(grandchild);
  connectors::sync_connector_geometry(p.world, nullptr);
  std::size_t drawn_again = 0;
  // Asking for both components skips connectors without a curve, so a count of two means the
  // hidden one got its geometry back.
  p.world.each<connectors::MindMapConnector, LineGeometry>(
      [&](EntityId, const connectors::MindMapConnector&, const LineGeometry&) { ++drawn_again; });
  EXPECT_EQ(drawn_again, 2u);

  (void)p.world.despawn(grandchild);
  // Reconciling is what drops the connector of a child that is gone; the one to the remaining
  // child stays.
  connectors::reconcile_connectors(p.world);
  std::size_t left = 0;
  p.world.each<connectors::MindMapConnector>([&](EntityId, const connectors::MindMapConnector&) { ++left; });
  EXPECT_EQ(left, 1u);
}

}  // namespace
}  // namespace varkel_plugin_mind_map
