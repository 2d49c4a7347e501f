// The elbow router: its building blocks on small fixtures, the choice between fixed shapes
// and the grid, properties on random fields, and what one search may allocate.
#include <varkel_plugin_line_element/routing.hpp>

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "counting_alloc.hpp"

namespace varkel_plugin_line_element::routing {
namespace {

Obstacle box(float x0, float y0, float x1, float y1) { return {std::nullopt, {{x0, y0}, {x1, y1}}}; }

Obstacle diamond(Vec2 c, float r) {
  return {std::vector<Vec2>{{c.x, c.y + r}, {c.x + r, c.y}, {c.x, c.y - r}, {c.x - r, c.y}},
          {{c.x - r, c.y - r}, {c.x + r, c.y + r}}};
}

TEST(Routing, LegLengthJumpsTo48At160) {
  EXPECT_EQ(leg_length({0, 0}, {100, 0}), 25.0f);
  EXPECT_EQ(leg_length({0, 0}, {100, 59}), 39.75f);
  EXPECT_EQ(leg_length({0, 0}, {60, 100}), 48.0f);
  EXPECT_EQ(leg_length({0, 0}, {10, 10}), 8.0f);
}

TEST(Routing, CleaningScoresAndLegs) {
  EXPECT_EQ(simplify_path(Route{{0, 0}, {10, 0}, {20, 0}, {20, 10}}), (Route{{0, 0}, {20, 0}, {20, 10}}));
  EXPECT_EQ(simplify_path(Route{{0, 0}, {0.2f, 0.1f}, {10, 0}}), (Route{{0, 0}, {10, 0}}));
  EXPECT_EQ(simplify_path(Route{{0, 0}, {0.3f, 0.2f}}), (Route{{0, 0}, {0.3f, 0.2f}}));

  const Route three = {{0, 0}, {100, 0}, {100, 9}, {200, 9}};
  EXPECT_EQ(count_turns(three), 2u);
  EXPECT_FLOAT_EQ(score_path(three), 209.0f + 12.0f + 40.0f);
  EXPECT_FLOAT_EQ(score_path(Route{{0, 0}, {5, 0}, {5, 5}}), 10.0f + 20.0f);  // only interior segments pay

  Route legs = {{0, 0}, {100, 100}};
  apply_entry_legs_with_len(legs, Side::Right, Side::Top, 10);
  EXPECT_EQ(legs, (Route{{0, 0}, {10, 0}, {100, 110}, {100, 100}}));
  Route tiny = {{0, 0}, {5, 5}};
  apply_entry_legs_with_len(tiny, Side::Left, std::nullopt, 1);  // a leg of 1 is not longer than 1
  EXPECT_EQ(tiny.size(), 2u);

  EXPECT_TRUE(segment_matches_start_leg(Side::Top, {0, 0}, {0.4f, 10}));
  EXPECT_FALSE(segment_matches_start_leg(Side::Top, {0, 0}, {0, -10}));
  EXPECT_TRUE(segment_matches_end_leg(Side::Top, {0, 10}, {0, 0}));
  EXPECT_TRUE(segment_matches_end_leg(Side::Left, {-10, 0}, {0, 0}));
}

TEST(Routing, BlockingByBoxesAndOutlines) {
  const Obstacle b = box(0, 0, 100, 100);
  EXPECT_TRUE(segment_blocked(b, {50, -50}, {50, 150}));
  EXPECT_FALSE(segment_blocked(b, {0, -50}, {0, 150}));     // along the edge
  EXPECT_FALSE(segment_blocked(b, {50, -50}, {50, 0.5f}));  // stops at the edge
  EXPECT_TRUE(segment_blocked(b, {-50, 50}, {50, 50}));

  const Obstacle d = diamond({50, 50}, 50);
  EXPECT_FALSE(segment_blocked(d, {0, 0}, {10, 0}));  // inside the box, outside the diamond
  EXPECT_TRUE(segment_blocked(d, {0, 50}, {100, 50}));  // a vertex to a vertex, through it
  EXPECT_TRUE(segment_blocked(d, {10, 10}, {40, 40}));   // crosses one edge
  EXPECT_FALSE(segment_blocked(Obstacle{std::vector<Vec2>{{0, 0}, {10, 10}}, {{0, 0}, {10, 10}}}, {0, 5}, {10, 5}));
  EXPECT_TRUE(point_in_polygon(*d.outline, {50, 50}));
  EXPECT_FALSE(point_in_polygon(*d.outline, {5, 5}));
  // An outline is tested at both ends of a move and where the move crosses its edges; along a
  // row both ends share one y, and each end must still get its own answer.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    Vec2 a, b;
    bool blocked;
  } moves[] = {
      {{-10, 40}, {110, 40}, true},    // a row through it, both ends outside
      {{20, 40}, {200, 40}, true},     // only the first end inside
      {{-100, 40}, {80, 40}, true},    // only the last end inside
      {{-100, 40}, {5, 40}, false},    // short of it
      {{0, 100}, {100, 100}, false},   // grazing the top vertex
      {{40, -10}, {40, 110}, true},    // a column through it
      {{40, -100}, {40, 20}, true},    // a column ending inside
      {{40, -100}, {40, 5}, false},    // a column short of it
      {{50, 50}, {50, 50}, true},      // no length, inside
      {{5, 5}, {5, 5}, false},         // no length, outside
      {{50, 50}, {50.4f, 50}, true},   // shorter than 1, inside
      {{nan, 40}, {80, 40}, true},     // a NaN end: the other end still counts
      {{nan, 40}, {200, 40}, false},
      {{40, nan}, {40, 20}, true},
      {{-inf, 40}, {inf, 40}, false},  // infinitely long: no end nor crossing is found
      {{-inf, 40}, {80, 40}, false},
  };
  for (const auto& m : moves) {
    EXPECT_EQ(segment_blocked(d, m.a, m.b), m.blocked) << m.a.x << "," << m.a.y << " to " << m.b.x << "," << m.b.y;
  }
  EXPECT_TRUE(point_on_or_inside_aabb(b.bounds, {100.5f, -0.5f}));
  EXPECT_FALSE(point_on_or_inside_aabb(b.bounds, {100.6f, 0}));

  // Leaving the source through its required side is allowed, through another side not.
  const std::vector<Obstacle> window = {box(-50, -50, 50, 50)};
  const std::vector<Obstacle> grown = {box(-62, -62, 62, 62)};
  EXPECT_FALSE(polyline_blocked_with_endpoint_legs(Route{{50, 0}, {150, 0}, {150, 300}}, window, grown, Side::Right,
                                                   std::nullopt));
  EXPECT_TRUE(polyline_blocked_with_endpoint_legs(Route{{50, 0}, {150, 0}, {150, 300}}, window, grown, Side::Top,
                                                  std::nullopt));
  EXPECT_TRUE(polyline_blocked_with_endpoint_legs(Route{{50, 0}, {150, 0}, {150, 300}}, window, grown, std::nullopt,
                                                  std::nullopt));
  // Entering the target along its side's leg, as the last segment.
  EXPECT_FALSE(polyline_blocked_with_endpoint_legs(Route{{0, 300}, {0, 50}}, window, grown, std::nullopt, Side::Top));
}

TEST(Routing, CanonicalisationReplacesDetoursByElbows) {
  const std::vector<Obstacle> none;
  EXPECT_EQ(canonicalize_route(Route{{0, 0}, {0, 50}, {100, 50}, {100, 100}}, none, none, std::nullopt, std::nullopt),
            (Route{{0, 0}, {100, 0}, {100, 100}}));
  // A protected start leg stays.
  EXPECT_EQ(canonicalize_route(Route{{0, 0}, {0, 50}, {100, 50}, {100, 100}}, none, none, Side::Top, std::nullopt),
            (Route{{0, 0}, {0, 50}, {100, 50}, {100, 100}}));
  // The elbow that would cut through an obstacle is refused.
  const std::vector<Obstacle> window = {box(80, -20, 120, 20)};
  const std::vector<Obstacle> grown = {box(68, -32, 132, 32)};
  EXPECT_EQ(canonicalize_route(Route{{0, 0}, {0, 50}, {100, 50}, {100, 100}}, window, grown, std::nullopt,
                               std::nullopt),
            (Route{{0, 0}, {0, 100}, {100, 100}}));
}

TEST(Routing, CorridorMidlinesBetweenNeighbours) {
  struct Case {
    float apart;
    bool midline;
  };
  for (const Case c : {Case{448, true}, Case{449, false}, Case{50, true}, Case{49, false}}) {
    const std::vector<Obstacle> grown = {box(-12, -12, 112, 112), box(100 + c.apart - 12, 38, 200 + c.apart + 12, 162)};
    const auto lines = grid_route::collect_guide_lines(grown, {-500, -500}, {-500, -500});
    const float mid = (112 + 12 + (100 + c.apart - 12) - 12) / 2.0f;
    EXPECT_EQ(std::ranges::count(lines.xs, mid), c.midline ? 1 : 0) << c.apart;
  }
  // No overlap across: no midline.
  const std::vector<Obstacle> apart = {box(0, 0, 100, 100), box(200, 300, 300, 400)};
  const auto lines = grid_route::collect_guide_lines(apart, {0, 0}, {0, 0});
  EXPECT_EQ(std::ranges::count(lines.xs, 150.0f), 0);
  EXPECT_TRUE(std::ranges::is_sorted(lines.xs));
}

TEST(Routing, FixedShapesFirstAndNothingWithoutObstacles) {
  const std::vector<Obstacle> aside = {box(-150, 150, -100, 200)};
  EXPECT_EQ(route_orthogonal(std::nullopt, std::nullopt, aside, {0, 0}, {300, 100}),
            (Route{{0, 0}, {300, 0}, {300, 100}}));
  EXPECT_FALSE(route_orthogonal(std::nullopt, std::nullopt, {}, {0, 0}, {300, 100}));
  const std::vector<Obstacle> far = {box(5000, 5000, 5100, 5100)};
  EXPECT_FALSE(route_orthogonal(std::nullopt, std::nullopt, far, {0, 0}, {300, 100}));
  // A wall across both elbows and both z-shapes: the grid goes round it.
  const std::vector<Obstacle> wall = {box(-100, 40, 400, 60)};
  const auto around = route_orthogonal(std::nullopt, std::nullopt, wall, {0, 0}, {300, 100});
  ASSERT_TRUE(around);
  EXPECT_EQ(around->front(), (Vec2{0, 0}));
  EXPECT_EQ(around->back(), (Vec2{300, 100}));
  const std::vector<Obstacle> grown = {box(-112, 28, 412, 72)};
  EXPECT_FALSE(polyline_blocked_with_endpoint_legs(*around, wall, grown, std::nullopt, std::nullopt));
}

TEST(Routing, DeviationWeightPrefersTheGridRoute) {
  const std::vector<Obstacle> aside = {box(-150, -150, -100, -100)};
  const Route elbow = {{0, 0}, {400, 0}, {400, 400}};
  EXPECT_EQ(route_orthogonal_with_options(Side::Right, Side::Bottom, aside, {0, 0}, {400, 400}, 48, 0), elbow);
  EXPECT_EQ(route_orthogonal_with_options(Side::Right, Side::Bottom, aside, {0, 0}, {400, 400}, 48, 1),
            (Route{{0, 0}, {224, 0}, {224, 352}, {400, 352}, {400, 400}}));
}

// Random boxes and diamonds around and between two points; a route, when there is one,
// ends exactly at them, is not blocked, is the same twice, and without sides is axis-parallel.
TEST(Routing, PropertiesOnRandomFields) {
  constexpr unsigned kSeed = 20261216;
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<float> coord(-300, 600), size(10, 120);
  std::uniform_int_distribution<int> count(1, 40), side(0, 4);
  int routed = 0;
  for (int field = 0; field < 60; ++field) {
    std::vector<Obstacle> obstacles;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      const float x = coord(rng), y = coord(rng), s = size(rng);
      obstacles.push_back(i % 3 == 0 ? diamond({x, y}, s / 2) : box(x, y, x + s, y + s * 0.7f));
    }
    const Vec2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
    const int sa = side(rng), sb = side(rng);
    const std::optional<Side> start_side = sa < 4 ? std::optional<Side>(static_cast<Side>(sa)) : std::nullopt;
    const std::optional<Side> end_side = sb < 4 ? std::optional<Side>(static_cast<Side>(sb)) : std::nullopt;
    const float weight = field % 2 == 0 ? 0.0f : 1.0f;
    const auto route = route_orthogonal_with_options(start_side, end_side, obstacles, a, b, 48, weight);
    SCOPED_TRACE(::testing::Message() << "seed " << kSeed << " field " << field);
    ASSERT_EQ(route, route_orthogonal_with_options(start_side, end_side, obstacles, a, b, 48, weight));
    if (!route) continue;
    ++routed;
    EXPECT_EQ(route->front(), a);
    EXPECT_EQ(route->back(), b);

    std::vector<Obstacle> window, grown;
    const BoundingBox w{{std::min(a.x, b.x) - 200, std::min(a.y, b.y) - 200},
                        {std::max(a.x, b.x) + 200, std::max(a.y, b.y) + 200}};
    for (const Obstacle& o : obstacles) {
      if (!o.bounds.intersects(w)) continue;
      window.push_back(o);
      grown.push_back(o);
      grown.back().bounds = {{o.bounds.min.x - 12, o.bounds.min.y - 12}, {o.bounds.max.x + 12, o.bounds.max.y + 12}};
    }
    EXPECT_FALSE(polyline_blocked_with_endpoint_legs(*route, window, grown, start_side, end_side));
    if (!start_side && !end_side) {
      for (std::size_t i = 1; i < route->size(); ++i) {
        const Vec2 p = (*route)[i - 1], q = (*route)[i];
        EXPECT_TRUE(std::abs(p.x - q.x) < 0.5f || std::abs(p.y - q.y) < 0.5f) << i;
      }
    }
  }
  EXPECT_GT(routed, 30);
}

TEST(Routing, GridSearchAnswersTiesAsTheHeapDoesAndTheRestByTheCheapQueue) {
  // A box across the ends' row: rounded above or below, the paths cost the same to the bit,
  // and the heap's order takes the one below; only the exact search may answer. Moved down,
  // the box leaves one cheapest path, above, and the cheap queue answers it alone.
  struct Case {
    const char* name;
    Obstacle obstacle;
    bool decided;
    Route route;
  };
  const std::vector<Case> cases = {
      {"tie", box(80, -30, 120, 30), false, {{0, 0}, {56, 0}, {56, -54}, {100, -54}, {144, -54}, {200, -54}, {200, 0}}},
      {"unique", box(80, -40, 120, 20), true, {{0, 0}, {56, 0}, {56, 44}, {100, 44}, {144, 44}, {200, 44}, {200, 0}}},
  };
  for (const Case& c : cases) {
    for (const float weight : {0.0f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << c.name << " at weight " << weight);
      Obstacle grown = c.obstacle;
      grown.bounds = {{grown.bounds.min.x - kClearance, grown.bounds.min.y - kClearance},
                      {grown.bounds.max.x + kClearance, grown.bounds.max.y + kClearance}};
      const std::vector<Obstacle> obstacles{grown};
      const auto fast = grid_route::search_without_ties(obstacles, {0, 0}, {200, 0}, Side::Right, weight);
      ASSERT_EQ(fast.has_value(), c.decided);
      if (fast) EXPECT_EQ(*fast, c.route);
      else EXPECT_EQ(fast.error(), grid_route::Undecided::EqualOrders);
      EXPECT_EQ(grid_route::search_exact(obstacles, {0, 0}, {200, 0}, Side::Right, weight), c.route);
      EXPECT_EQ(grid_route::search(obstacles, {0, 0}, {200, 0}, Side::Right, weight), c.route);
    }
  }
}

// On random boards of boxes and diamonds the search answers the exact heap's route, bit for bit:
// where the monotone bound steers it (most boards at weights 0 and 1), where the bound does not
// hold and the plain search answers (many at weight 3), and where no route reaches the goal.
TEST(Routing, GridSearchAnswersTheExactRouteOnRandomBoards) {
  constexpr unsigned kSeed = 7;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> count(1, 30);
  std::uniform_real_distribution<float> pos(-100, 700), size(5, 60);
  int routed = 0, unrouted = 0;
  for (int board = 0; board < 300; ++board) {
    std::vector<Obstacle> grown;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      const float x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
      Obstacle o = i % 3 == 0 ? diamond({x + w / 2, y + h / 2}, w / 2) : box(x, y, x + w, y + h);
      o.bounds = {{o.bounds.min.x - kClearance, o.bounds.min.y - kClearance},
                  {o.bounds.max.x + kClearance, o.bounds.max.y + kClearance}};
      grown.push_back(o);
    }
    const Vec2 a{pos(rng), pos(rng)}, b{pos(rng), pos(rng)};
    const std::optional<Side> start_side =
        board % 5 != 0 ? std::optional<Side>(static_cast<Side>(board % 4)) : std::nullopt;
    for (const float weight : {0.0f, 1.0f, 3.0f}) {
      SCOPED_TRACE(::testing::Message() << "seed " << kSeed << " board " << board << " weight " << weight);
      const auto route = grid_route::search(grown, a, b, start_side, weight);
      ASSERT_EQ(route, grid_route::search_exact(grown, a, b, start_side, weight));
      ++(route ? routed : unrouted);
    }
  }
  EXPECT_GT(routed, 600);
  EXPECT_GT(unrouted, 10);
}

// The ends nearly level and the deviation weighing 30: from beside the start a route that first
// heads away from the goal, back toward the ends' line, costs less than any that never does, so
// the cost left is not bounded by the cheapest such route, and only the exact search's route
// will do.
TEST(Routing, GridSearchKeepsTheExactRouteWhereHeadingAwayFromTheGoalPays) {
  Obstacle far = box(267.002045f, 625.016296f, 350.22403f, 660.391663f);
  far.outline = std::vector<Vec2>{
      {308.613037f, 637.016296f}, {338.22403f, 642.703979f}, {308.613037f, 648.391663f}, {279.002045f, 642.703979f}};
  const std::vector<Obstacle> grown{box(73.3149109f, -29.4096756f, 110.95359f, 36.6487617f), far,
                                    box(12.3414612f, 17.2787933f, 84.6749115f, 100.079758f)};
  const Vec2 a{-19.8996201f, 31.5522003f}, b{504.458374f, 71.4721375f};
  const auto route = grid_route::search(grown, a, b, Side::Left, 30);
  ASSERT_TRUE(route);
  EXPECT_EQ(route, grid_route::search_exact(grown, a, b, Side::Left, 30));
}

TEST(Routing, GridSearchMemoryStaysBoundedOnManyOutlines) {
  // 200 octagons in the window: some 2,000 guide lines on each axis, so a table of every node
  // and direction would take some 80 megabytes.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0, 1600), y(0, 1200), r(6, 20);
  std::vector<Obstacle> obstacles;
  for (int i = 0; i < 200; ++i) {
    const Vec2 c{x(rng), y(rng)};
    const float radius = r(rng);
    std::vector<Vec2> outline;
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * 0.785398f + 0.3f;
      outline.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    obstacles.push_back({outline, {{c.x - radius, c.y - radius}, {c.x + radius, c.y + radius}}});
  }
  std::vector<Obstacle> grown = obstacles;
  for (Obstacle& o : grown) o.bounds = {{o.bounds.min.x - 12, o.bounds.min.y - 12}, {o.bounds.max.x + 12, o.bounds.max.y + 12}};
  const auto lines = grid_route::collect_guide_lines(grown, {-58, -10}, {1658, 1210});
  const std::size_t dense = lines.xs.size() * lines.ys.size() * 5 * (sizeof(float) + sizeof(std::uint64_t));
  EXPECT_GT(dense, 64u << 20);
  const auto counted = testing::allocations_of([&] {
    (void)route_orthogonal_with_options(Side::Left, Side::Right, obstacles, {-10, -10}, {1610, 1210}, 48, 1);
  });
  EXPECT_LT(counted.peak_live, 32u << 20) << counted.peak_live;
}

}  // namespace
}  // namespace varkel_plugin_line_element::routing
