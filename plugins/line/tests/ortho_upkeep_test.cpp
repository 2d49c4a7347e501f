// The elbow upkeep: a dragged target's connector keeps the route it chose while that stays
// valid, the drop keeps it unless a fresh one is better, hand-shaped routes stay while clean,
// and connectors without any route are rebuilt or reshaped.
#include <cmath>

#include <gtest/gtest.h>

#include <varkel_plugin_line/fallback_paths.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line/ortho_upkeep.hpp>

#include "connector_board.hpp"

namespace varkel_plugin_line::ortho_upkeep {
namespace {

using testing::ConnectorBoard;
using testing::Points;

// Two 100-unit squares at (0, 0) and (400, 0), bound right to left by a straight elbow.
struct Upkeep : ConnectorBoard {
  EntityId a = rect({0, 0}, 100, 100);
  EntityId b = rect({400, 0}, 100, 100);
  EntityId line = connector({{50, 0}, {350, 0}}, automatic(a, Side::Right), automatic(b, Side::Left));
  DragRouteCache cache;

  static BoundingBox world_box(Vec2 centre) { return {{centre.x - 50, centre.y - 50}, {centre.x + 50, centre.y + 50}}; }

  // One visit with b standing at `b_centre` (previewed while dragging, else committed).
  OrthoOutcome visit(Vec2 b_centre, bool dragging) {
    const Transform placed{b_centre, {1, 1}, 0};
    if (dragging) {
      preview.set_transform(b, placed);
    } else {
      preview.clear_transforms();
      world.put(b, placed);
    }
    PolylineGeometry& polyline = *world.get_mut<PolylineGeometry>(line);
    LineBinding& working = *world.get_mut<LineBinding>(line);
    const Vec2 end_point{b_centre.x - 50, b_centre.y};
    OrthoVisit v{line,
                 polyline,
                 std::nullopt,
                 working,
                 VisitEnd{working.start->side, false, {}, Transform{}, world_box({0, 0})},
                 VisitEnd{working.end->side, true, end_point, placed, world_box(b_centre)},
                 dragging,
                 &preview,
                 cache};
    return update_orthogonal_connector(world, v, router);
  }
};

TEST(OrthoUpkeep, DragKeepsTheStretchedRouteWhileValid) {
  Upkeep u;
  u.visit({400, 30}, true);
  ASSERT_TRUE(u.cache.contains(u.line));
  EXPECT_EQ(u.cache.at(u.line).baseline_points, (Points{{50, 0}, {350, 0}}));
  // The stored route stretched: its legs rebuilt, the step 60 out of the start.
  EXPECT_EQ(u.points(u.line), (Points{{50, 0}, {290, 0}, {290, 30}, {350, 30}}));
  u.visit({400, 60}, true);
  EXPECT_EQ(u.points(u.line), (Points{{50, 0}, {290, 0}, {290, 60}, {350, 60}})) << "the cached route stretched";
  EXPECT_EQ(u.cache.at(u.line).route, u.points(u.line));

  // Something appears on the cached route's step: the cached candidate is not valid, a fresh
  // route around it is taken.
  u.rect({290, 45}, 20, 20);
  u.visit({400, 90}, true);
  const std::vector<reroute::Obstacle> blocker{{std::nullopt, {{280, 35}, {300, 55}}}};
  EXPECT_EQ(reroute::count_contour_crossings(u.points(u.line), blocker), 0);
  EXPECT_TRUE(ortho_paths::is_axis_aligned(u.points(u.line), 0.001f));
  EXPECT_EQ(u.points(u.line).back(), (Vec2{350, 90}));
}

TEST(OrthoUpkeep, TheDropKeepsTheLastDragRouteUnlessAFreshOneIsBetter) {
  Upkeep u;
  u.visit({400, 30}, true);
  u.visit({400, 60}, true);
  const Points dragged = u.points(u.line);
  u.visit({400, 60}, false);
  EXPECT_EQ(u.points(u.line), dragged) << "as many crossings and turns: the drag's route stays";

  Upkeep blocked;
  blocked.visit({400, 30}, true);
  blocked.visit({400, 60}, true);
  blocked.rect({290, 30}, 20, 20);  // on the drag's last route
  blocked.visit({400, 60}, false);
  const std::vector<reroute::Obstacle> blocker{{std::nullopt, {{280, 20}, {300, 40}}}};
  EXPECT_EQ(reroute::count_contour_crossings(blocked.points(blocked.line), blocker), 0)
      << "a fresh route with fewer crossings wins";
}

TEST(OrthoUpkeep, UserRouteKeptWhileCleanAgainstAFifteenPercentLongerRoute) {
  // Four turns and 400 long against none: replaced, however much longer the candidate.
  const Points stretched{{0, 0}, {100, 0}, {100, 50}, {200, 50}, {200, 0}, {300, 0}};
  const auto straight = [](float length) { return Points{{0, 0}, {length, 0}}; };
  const float l = ortho_paths::path_length(stretched);
  EXPECT_TRUE(keeps_user_route(stretched, true, straight(1.16f * l)));
  EXPECT_FALSE(keeps_user_route(stretched, true, straight(1.15f * l)));
  EXPECT_FALSE(keeps_user_route(stretched, false, straight(2 * l))) << "not clean: replaced";
  EXPECT_TRUE(keeps_user_route(stretched, true, stretched)) << "no fewer turns";

  // On a board: a clean hand-shaped route with as few turns as any stays, still user-routed.
  Upkeep u;
  PolylineGeometry& polyline = *u.world.get_mut<PolylineGeometry>(u.line);
  polyline.points = {{50, 0}, {150, 0}, {150, 30}, {350, 30}};
  polyline.user_routed = true;
  u.world.put(u.b, Transform{{400, 30}, {1, 1}, 0});
  u.visit({400, 30}, false);
  EXPECT_TRUE(u.world.get<PolylineGeometry>(u.line)->user_routed);
  EXPECT_EQ(u.points(u.line), (Points{{50, 0}, {150, 0}, {150, 30}, {350, 30}}));
}

TEST(OrthoUpkeep, WithoutAnyRouteConnectorsAreRebuiltOrReshaped) {
  // A wall between the two and a router that finds nothing: no route exists.
  const auto walled = [](Upkeep& u, Points points) {
    u.rect({200, 0}, 40, 1000);
    u.router = [](auto...) { return std::optional<reroute::Route>(); };
    u.world.get_mut<PolylineGeometry>(u.line)->points = std::move(points);
  };
  Upkeep three;
  walled(three, {{50, 0}, {200, 0}, {350, 0}});
  three.visit({400, 40}, false);
  EXPECT_EQ(three.points(three.line),
            fallback_paths::build_orthogonal_points(Side::Right, Transform{}, Side::Left,
                                                    Transform{{400, 40}, {1, 1}, 0}, {50, 0}, {350, 40}));
  Upkeep four;
  walled(four, {{50, 0}, {200, 0}, {200, 20}, {350, 20}});
  four.visit({400, 40}, false);
  EXPECT_EQ(four.points(four.line), (Points{{50, 0}, {200, 0}, {200, 40}, {350, 40}})) << "reshaped, its step kept";
}

TEST(OrthoUpkeep, ReduceTurns) {
  // Both legs present: the reduced path keeps five points and is taken though it crosses a box.
  const Points five{{0, 0}, {0, 60}, {100, 60}, {100, 150}, {160, 150}};
  const BoundingBox everywhere{{-1000, -1000}, {1000, 1000}};
  EXPECT_EQ(maybe_reduce_orthogonal_turns(five, Side::Top, Side::Left, everywhere, everywhere, std::nullopt),
            (Points{{0, 0}, {0, 60}, {0, 150}, {100, 150}, {160, 150}}));
  // Fewer points only when neither target's box is crossed.
  const Points six{{0, 0}, {60, 0}, {60, 100}, {200, 100}, {200, 30}, {260, 30}};
  const Points fewer = maybe_reduce_orthogonal_turns(six, Side::Right, Side::Left, std::nullopt, std::nullopt,
                                                     std::nullopt);
  EXPECT_EQ(fewer, (Points{{0, 0}, {60, 0}, {60, 30}, {200, 30}, {260, 30}}));
  EXPECT_EQ(maybe_reduce_orthogonal_turns(six, Side::Right, Side::Left, BoundingBox{{50, 10}, {70, 50}}, std::nullopt,
                                          std::nullopt),
            six);
  EXPECT_EQ(maybe_reduce_orthogonal_turns(Points{{0, 0}, {0, 10}, {10, 10}, {10, 20}}, Side::Top, Side::Top,
                                          std::nullopt, std::nullopt, std::nullopt)
                .size(),
            4u);
}

}  // namespace
}  // namespace varkel_plugin_line::ortho_upkeep
