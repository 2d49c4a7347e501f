// The line tool's preview: the basic shapes per line type, the clean-up steps, and the elbow
// routed around elements only when needed and only again after the end moved 20 units.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line/tool_preview.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/routing.hpp>

#include "tool_world.hpp"

namespace varkel_plugin_line::tool_preview {
namespace {

using testing::ToolWorld;
using varkel_plugin_line_element::components::kPolylinePreviewKey;
using varkel_plugin_line_element::components::PolylinePreview;
using Points = std::vector<Vec2>;

// An end bound to the middle of a side, with no target entity; these point tests use only the
// side.
ToolBinding bound(Side side) { return ToolBinding{Anchor::AutoCenter, side, 0.0f, 0.0f, {}}; }

struct PreviewCase {
  const char* name;
  DragEnds ends;
  Points expected;
};

TEST(LineToolPreview, BasicPoints) {
  // Unbound, elbowHorizontal turns at (0, 50) and elbowVertical at (100, 0). Facing sides meet
  // halfway, at x = 50. With the end behind a right-hand start the path first leaves 60 units to
  // the right, then turns back at half height, y = 25. An end bound on its left must be reached
  // horizontally, which overrides the order of elbowVertical and moves the corner to (0, 100).
  const PreviewCase cases[] = {
      {"straight", {LineType::Straight, {0, 0}, {100, 50}, {}, {}}, {{0, 0}, {100, 50}}},
      {"elbowHorizontal", {LineType::ElbowHorizontal, {0, 0}, {100, 50}, {}, {}}, {{0, 0}, {0, 50}, {100, 50}}},
      {"elbowVertical", {LineType::ElbowVertical, {0, 0}, {100, 50}, {}, {}}, {{0, 0}, {100, 0}, {100, 50}}},
      {"facing sides", {LineType::ElbowHorizontal, {0, 0}, {100, 40}, bound(Side::Right), bound(Side::Left)},
       {{0, 0}, {50, 0}, {50, 40}, {100, 40}}},
      {"end behind the start", {LineType::ElbowHorizontal, {0, 0}, {-100, 50}, bound(Side::Right), {}},
       {{0, 0}, {60, 0}, {60, 25}, {-100, 25}, {-100, 50}}},
      {"end bound left", {LineType::ElbowVertical, {0, 0}, {200, 100}, {}, bound(Side::Left)},
       {{0, 0}, {0, 100}, {200, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(generate_preview_points(c.ends), c.expected);
  }
  const auto curve = generate_preview_points({LineType::Curved, {0, 0}, {100, 50}, {}, {}});
  // 33 points make 32 equal steps, so index 16 is the middle of the curve.
  ASSERT_EQ(curve.size(), 33u);
  EXPECT_EQ(curve.front(), (Vec2{0, 0}));
  EXPECT_EQ(curve.back(), (Vec2{100, 50}));
  EXPECT_EQ(curve[16], (Vec2{50, 25}));
}

// Right and top do not face each other, and without a first stub there is nothing to join, so both
// give no route. In the last case the gap is 100 units: the stubs of 60 are cut to 45, ending at
// -45 and -55, and the path crosses over between them at -50.
TEST(LineToolPreview, SymmetricRouteOnlyBetweenFacingSides) {
  EXPECT_FALSE(symmetric_opposite_side_route(Vec2{60, 0}, Side::Right, Vec2{100, 100}, Side::Top, {0, 0}, {100, 40}));
  EXPECT_FALSE(symmetric_opposite_side_route(std::nullopt, Side::Right, Vec2{40, 40}, Side::Left, {0, 0}, {100, 40}));
  EXPECT_EQ(symmetric_opposite_side_route(Vec2{0, -60}, Side::Bottom, Vec2{100, -40}, Side::Top, {0, 0}, {100, -100}),
            (Points{{0, 0}, {0, -50}, {100, -50}, {100, -100}}))
      << "stubs clamped to 45 % of the gap";
}

TEST(LineToolPreview, OrthogonalizeAndCleanUp) {
  Points p{{0, 0}, {100, 50}, {200, 60}};
  // Leaving from the bottom makes the first leg vertical, hence the corner (0, 50). Arriving on
  // the left makes the last leg horizontal, hence (100, 60).
  orthogonalize(p, Side::Bottom, Side::Left);
  EXPECT_EQ(p, (Points{{0, 0}, {0, 50}, {100, 50}, {100, 60}, {200, 60}}));
  // The point at x = 0.5 is slightly off the line and is still dropped with its neighbours; only
  // the real corner stays.
  Points q{{0, 0}, {0, 10}, {0.5f, 20}, {0, 30}, {40, 30}};
  ortho_paths::remove_collinear_ortho(q);
  EXPECT_EQ(q, (Points{{0, 0}, {0, 30}, {40, 30}}));
}

TEST(LineToolPreview, CrossingTests) {
  // The box is shrunk a little on all sides before the test, so touching or following an edge is
  // no crossing. A box only 0.8 wide has nothing left to cross.
  const BoundingBox box{{0, 0}, {10, 10}};
  EXPECT_TRUE(varkel_plugin_line_element::routing::segment_crosses_aabb(box, {-5, 5}, {15, 5}));
  EXPECT_FALSE(varkel_plugin_line_element::routing::segment_crosses_aabb(box, {-5, 5}, {0.2f, 5}))
      << "ends at the inset edge";
  EXPECT_FALSE(varkel_plugin_line_element::routing::segment_crosses_aabb(box, {-5, 0.2f}, {15, 0.2f}))
      << "runs along the edge";
  EXPECT_FALSE(varkel_plugin_line_element::routing::segment_crosses_aabb(BoundingBox{{0, 0}, {0.8f, 10}}, {-5, 5},
                                                                         {15, 5}))
      << "empty once shrunk";
  const BoundingBox boxes[] = {box, BoundingBox{{20, 0}, {30, 10}}, BoundingBox{{100, 100}, {110, 110}}};
  const Points through_two{{-5, 5}, {40, 5}};
  EXPECT_TRUE(polyline_crosses_any(through_two, boxes));
  EXPECT_EQ(count_crossings(through_two, boxes), 2u);
  // This path passes through the same box twice, at y = 5 and y = 6. Boxes are counted, not
  // segments, so the result is 1.
  EXPECT_EQ(count_crossings(Points{{-5, 5}, {15, 5}, {15, 6}, {-5, 6}}, boxes), 1u);
}

// The router counted, answering as on a board or with a given route.
struct CountingRouter {
  int calls = 0;
  std::optional<Route> fixed;
  Router router() {
    return [this](std::optional<Side> s, std::optional<Side> e, std::span<const Obstacle> obstacles, Vec2 a,
                  Vec2 b) -> std::optional<Route> {
      ++calls;
      if (fixed) return fixed;
      return varkel_plugin_line_element::routing::route_orthogonal(s, e, obstacles, a, b);
    };
  }
};

Points previewed(const ToolWorld& w) {
  const auto* shown = w.preview.get_custom<PolylinePreview>(kPolylinePreviewKey);
  return shown != nullptr ? shown->points : Points{};
}

TEST(LineToolPreview, RoutesOnlyWhenCrossedAndOncePer20Units) {
  CountingRouter counter;
  ToolWorld w(counter.router());
  w.tool.apply_options(varkel_base::json::Json{{"lineType", "elbow"}});
  w.rect({150, 300}, 40, 40, std::nullopt, false);
  w.down({0, 0});
  w.drag({300, 100});
  // The elbow runs up x = 0 to y = 100 and then across, well below the box that starts at y = 280,
  // so no route is asked for.
  EXPECT_EQ(counter.calls, 0);
  EXPECT_EQ(previewed(w), (Points{{0, 0}, {0, 100}, {300, 100}}));

  w.rect({0, 150}, 40, 40, std::nullopt, false);  // obstacles are collected at the press
  w.down({0, 0});
  w.drag({300, 300});
  EXPECT_EQ(counter.calls, 1);
  const Points routed = previewed(w);
  ASSERT_GE(routed.size(), 3u);
  EXPECT_EQ(routed.front(), (Vec2{0, 0}));
  EXPECT_EQ(routed.back(), (Vec2{300, 300}));
  // Only about 14 units from (300, 300), where the route was made, so it is reused. The next drag
  // is about 32 units from there and routes again.
  w.drag({310, 310});
  EXPECT_EQ(counter.calls, 1);
  w.drag({330, 310});
  EXPECT_EQ(counter.calls, 2);
  const auto response = w.up({330, 310});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  EXPECT_EQ(response.spawn_requests[0].components[0]["orthogonal"], true);
}

TEST(LineToolPreview, BasicElbowWhenTheRouteCrossesMore) {
  CountingRouter counter;
  // This route runs through the boxes at (75, 0) and (150, 50), while the basic elbow meets only
  // the one at (0, 50). The router is asked once, and its answer is thrown away for crossing two
  // boxes instead of one.
  counter.fixed = Route{{0, 0}, {150, 0}, {150, 100}, {300, 100}};
  ToolWorld w(counter.router());
  w.tool.apply_options(varkel_base::json::Json{{"lineType", "elbow"}, {"color", "#336699"}, {"pattern", "dashed"}});
  w.rect({0, 50}, 40, 40, std::nullopt, false);
  w.rect({75, 0}, 40, 40, std::nullopt, false);
  w.rect({150, 50}, 40, 40, std::nullopt, false);
  w.down({0, 0});
  w.drag({300, 100});
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(previewed(w), (Points{{0, 0}, {0, 100}, {300, 100}}));
  const auto* shown = w.preview.get_custom<PolylinePreview>(kPolylinePreviewKey);
  EXPECT_EQ(shown->color, (std::array<float, 4>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}));
  EXPECT_FALSE(shown->closed);
}

}  // namespace
}  // namespace varkel_plugin_line::tool_preview
