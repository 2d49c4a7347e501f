#pragma once
// The route benchmarks' board: an elbow route at deviation weight 1 (the grid search runs)
// from (0, 0) to (600, 400) among 50 box and outline obstacles in its window, and the same 50
// among 950 far away.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <varkel_plugin_line_element/routing.hpp>

namespace route_board {

using namespace varkel_plugin_line_element::routing;

inline constexpr Vec2 kStart{0, 0};
inline constexpr Vec2 kEnd{600, 400};

struct Board {
  std::vector<Obstacle> window_only;
  std::vector<Obstacle> board;
};

inline Obstacle make(std::mt19937& rng, Vec2 c, bool outline) {
  std::uniform_real_distribution<float> size(10, 40);
  const float r = size(rng);
  Obstacle o{std::nullopt, {{c.x - r, c.y - r * 0.7f}, {c.x + r, c.y + r * 0.7f}}};
  if (outline) o.outline = std::vector<Vec2>{{c.x, c.y + r * 0.7f}, {c.x + r, c.y}, {c.x, c.y - r * 0.7f}, {c.x - r, c.y}};
  return o;
}

// The window is the ends' box grown by the search margin; obstacles inside it keep clear of
// the two ends, the rest lie far away.
inline Board make_board() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> wx(-150, 750), wy(-150, 550), far(3000, 40000);
  Board out;
  while (out.window_only.size() < 50) {
    const Vec2 c{wx(rng), wy(rng)};
    if (std::hypot(c.x - kStart.x, c.y - kStart.y) < 80 || std::hypot(c.x - kEnd.x, c.y - kEnd.y) < 80) continue;
    out.window_only.push_back(make(rng, c, out.window_only.size() % 2 == 0));
  }
  out.board = out.window_only;
  while (out.board.size() < 1000) out.board.push_back(make(rng, {far(rng), far(rng)}, out.board.size() % 2 == 0));
  std::shuffle(out.board.begin(), out.board.end(), rng);
  return out;
}

inline void route(const std::vector<Obstacle>& obstacles) {
  const auto r = route_orthogonal_with_options(Side::Right, Side::Left, obstacles, kStart, kEnd, 48, 1);
  if (!r) std::fprintf(stderr, "no route\n");
}

}  // namespace route_board
