// The line tool's two costs per pointer move. Prints
//   connector hover connectables=1000 us=<t> small_us=<t> ratio=<us/small_us>
// one hovering move among 1,000 connectable elements of mixed kinds against one among 100 (the
// search visits every candidate: goal ratio at most 12, as the handle snap), and
//   connector elbow_preview obstacles=1000 move_us=<t> route_us=<t> ratio=<move_us/route_us>
// an elbow drag move within 20 units of the routed end (the last route reused) against one
// that routes again, among 1,000 obstacles (goal ratio at most 0.1).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

#include "../tests/tool_world.hpp"

namespace {

using varkel_core::Vec2;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
namespace tool_input = varkel_core::tools::tool_input;

template <class F>
double median_us(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f(i);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

using Board = varkel_plugin_line::testing::ToolWorld;

// Boxes, rectangles, ellipses and triangles scattered over 10,000 × 10,000, the first at the
// origin.
void scatter(Board& board, int count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-5000, 5000), size(40, 200);
  for (int i = 0; i < count; ++i) {
    const float w = size(rng), h = size(rng);
    const Vec2 centre = i == 0 ? Vec2{0, 0} : Vec2{pos(rng), pos(rng)};
    const std::optional<Geometry> kinds[] = {std::nullopt, Geometry::sized(ShapeKind::Rect, w, h),
                                             Geometry::ellipse(w / 2, h / 2),
                                             Geometry::sized(ShapeKind::Triangle, w, h)};
    board.rect(centre, w, h, kinds[i % 4]);
  }
}

double hover_us(int connectables) {
  Board board;
  scatter(board, connectables);
  return median_us(201, [&](int i) { board.at({60.0f + static_cast<float>(i % 6), 8.0f}, tool_input::PointerMove{}); });
}

}  // namespace

int main() {
  const double large = hover_us(1000);
  const double small = hover_us(100);
  std::printf("connector hover connectables=1000 us=%.1f small_us=%.1f ratio=%.2f\n", large, small, large / small);

  // 50 obstacles in the drag's window, clear of its ends, the rest far away; one right across
  // the plain elbow's first leg.
  Board board;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> wx(-150, 850), wy(-150, 550), far(3000, 40000), size(10, 40);
  const Vec2 ends[] = {{0, 0}, {600, 400}, {700, 400}};
  const auto obstacle = [&](Vec2 c) {
    const float r = size(rng);
    board.rect(c, 2 * r, 1.4f * r, std::nullopt, false);
  };
  obstacle({0, 200});
  for (int placed = 1; placed < 50;) {
    const Vec2 c{wx(rng), wy(rng)};
    if (std::ranges::any_of(ends, [&](Vec2 e) { return std::hypot(c.x - e.x, c.y - e.y) < 80; })) continue;
    obstacle(c);
    ++placed;
  }
  for (int i = 50; i < 1000; ++i) obstacle({far(rng), far(rng)});

  board.tool.apply_options(varkel_base::json::Json{{"lineType", "elbow"}});
  board.down(ends[0]);
  board.drag(ends[1]);
  const auto* shown = board.preview.get_custom<varkel_plugin_line_element::components::PolylinePreview>(
      varkel_plugin_line_element::components::kPolylinePreviewKey);
  if (shown == nullptr || shown->points.size() <= 3) std::fprintf(stderr, "the drag was not routed\n");
  const double move = median_us(201, [&](int i) { board.drag({600.0f + static_cast<float>(i % 2) * 5.0f, 400}); });
  const double route = median_us(51, [&](int i) { board.drag(ends[2 - i % 2]); });
  std::printf("connector elbow_preview obstacles=1000 move_us=%.1f route_us=%.1f ratio=%.3f\n", move, route,
              move / route);
  return 0;
}
