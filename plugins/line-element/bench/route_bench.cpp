// An elbow route at deviation weight 1 (the grid search runs) on a board of 1,000 box and
// outline obstacles of which 50 lie in the route's window, and on those 50 alone. Prints
//   lines route obstacles=1000 window=50 us=<t> window_only_us=<t> ratio=<us/window_only_us>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <varkel_plugin_line_element/routing.hpp>

namespace {

using namespace varkel_plugin_line_element::routing;

constexpr Vec2 kStart{0, 0};
constexpr Vec2 kEnd{600, 400};

Obstacle make(std::mt19937& rng, Vec2 c, bool outline) {
  std::uniform_real_distribution<float> size(10, 40);
  const float r = size(rng);
  Obstacle o{std::nullopt, {{c.x - r, c.y - r * 0.7f}, {c.x + r, c.y + r * 0.7f}}};
  if (outline) o.outline = std::vector<Vec2>{{c.x, c.y + r * 0.7f}, {c.x + r, c.y}, {c.x, c.y - r * 0.7f}, {c.x - r, c.y}};
  return o;
}

template <class F>
double median_us(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::mt19937 rng(42);
  // The window is the ends' box grown by the search margin; obstacles inside it keep clear
  // of the two ends, the rest lie far away.
  std::uniform_real_distribution<float> wx(-150, 750), wy(-150, 550), far(3000, 40000);
  std::vector<Obstacle> window_only;
  while (window_only.size() < 50) {
    const Vec2 c{wx(rng), wy(rng)};
    if (std::hypot(c.x - kStart.x, c.y - kStart.y) < 80 || std::hypot(c.x - kEnd.x, c.y - kEnd.y) < 80) continue;
    window_only.push_back(make(rng, c, window_only.size() % 2 == 0));
  }
  std::vector<Obstacle> board = window_only;
  while (board.size() < 1000) board.push_back(make(rng, {far(rng), far(rng)}, board.size() % 2 == 0));
  std::shuffle(board.begin(), board.end(), rng);

  const auto route = [&](const std::vector<Obstacle>& obstacles) {
    const auto r = route_orthogonal_with_options(Side::Right, Side::Left, obstacles, kStart, kEnd, 48, 1);
    if (!r) std::fprintf(stderr, "no route\n");
  };
  route(board);
  const double us = median_us(31, [&] { route(board); });
  const double window_us = median_us(31, [&] { route(window_only); });
  std::printf("lines route obstacles=%zu window=%zu us=%.1f window_only_us=%.1f ratio=%.2f\n", board.size(),
              window_only.size(), us, window_us, us / window_us);
  return 0;
}
