// The stroke simplifier on a 10,000- and a 100,000-point random walk (steps of about one
// world unit, tolerance 0.8: zoom 1). Prints
//   ink simplify points=100000 a_us=<10,000 points> b_us=<100,000 points> ratio=<b_us/a_us>
// Near n log n the ratio stays within 15.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <varkel_plugin_pen_element/stroke_points.hpp>

namespace {

using varkel_core::Vec2;
namespace stroke_points = varkel_plugin_pen_element::stroke_points;

constexpr int kRounds = 15;

std::vector<Vec2> walk(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> step(0.0f, 1.0f);
  std::vector<Vec2> points{{0.0f, 0.0f}};
  while (points.size() < n) points.push_back({points.back().x + step(random), points.back().y + step(random)});
  return points;
}

double median_us(const std::vector<Vec2>& points) {
  std::vector<double> times;
  std::size_t kept = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    kept += stroke_points::simplify_points(points, stroke_points::tol(1.0f)).size();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  if (kept == 0) std::fprintf(stderr, "nothing kept\n");
  std::ranges::sort(times);
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const double a = median_us(walk(10000, 1));
  const double b = median_us(walk(100000, 2));
  std::printf("ink simplify points=100000 a_us=%.0f b_us=%.0f ratio=%.2f\n", a, b, b / a);
  return 0;
}
