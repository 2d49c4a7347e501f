// One eraser drag crossing 10 strokes, on a board of 100 strokes and on one of 1,000 (pen,
// highlighter and freehand strokes in turn, 40 points each, on a grid). Prints
//   eraser move strokes=1000 a_us=<drag on 100> b_us=<drag on 1,000> ratio=<b/a>
// Strokes are found through an index of their boxes, so a drag costs what lies under it, not
// the board: r <= 1.5. On standard error, one drag of 50 moves across a 250,000-point stroke
// with handles.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_plugin_eraser/testing/ink_board.hpp>

namespace {

using varkel_base::json::Json;
using varkel_base::testing::median;
using varkel_base::testing::time_us;

constexpr int kDrags = 21;
constexpr float kCell = 100.0f;

struct Board : varkel_plugin_eraser::testing::InkBoard {
  void add(const Json& record) {
    if (!InkBoard::add(record)) std::fprintf(stderr, "a stroke was refused\n");
  }
  // A press, a move every 4 units along y, a release.
  void drag(float x0, float x1, float y) {
    down(x0, y);
    for (float x = x0 + 4; x <= x1; x += 4) move(x, y);
    up(x1, y);
  }
};

// A wavy stroke of 40 points in the cell at (col, row), of the kind its number picks.
Json stroke(int n, int col, int row) {
  Json points = Json::array();
  for (int i = 0; i < 40; ++i) {
    const float x = static_cast<float>(col) * kCell + 10 + static_cast<float>(i) * 2;
    const float y = static_cast<float>(row) * kCell + 40 + 10 * std::sin(static_cast<float>(i) * 0.3f);
    points.push_back(Json::array({x, y}));
  }
  switch (n % 3) {
    case 0: return Json{{"type", "pen.element.geometry"}, {"points", points}, {"thickness", 3}};
    case 1: return Json{{"type", "highlighter.element.geometry"}, {"points", points}};
    default: {
      // The same wave as a band 6 units thick.
      Json outline = points;
      for (auto it = points.rbegin(); it != points.rend(); ++it) {
        outline.push_back(Json::array({(*it)[0].get<float>(), (*it)[1].get<float>() + 6}));
      }
      return Json{{"type", "freedraw.stroke"}, {"points", outline}};
    }
  }
}

double drag_us(int strokes) {
  Board board;
  const int cols = 10;
  for (int n = 0; n < strokes; ++n) board.add(stroke(n, n % cols, n / cols));
  // Across the first row of ten strokes, down its middle.
  std::vector<double> times;
  for (int i = 0; i < kDrags; ++i) times.push_back(time_us([&] { board.drag(0, cols * kCell, 45); }));
  return median(times);
}

}  // namespace

int main() {
  const double a = drag_us(100);
  const double b = drag_us(1000);
  std::printf("eraser move strokes=1000 a_us=%.1f b_us=%.1f ratio=%.2f\n", a, b, b / a);

  Board huge;
  Json points = Json::array();
  Json handles = Json::array();
  for (int i = 0; i < 250000; ++i) {
    points.push_back(Json::array({i, i % 2}));
    handles.push_back(Json{{"in", Json::array({-0.3, 0.0})}, {"out", Json::array({0.3, 0.0})}});
  }
  huge.add(Json{{"type", "pen.element.geometry"}, {"points", points}, {"handles", handles}, {"thickness", 2}});
  const double us = time_us([&] {
    huge.down(200000, -100);
    for (int i = 1; i <= 50; ++i) huge.move(200000, -100 + 4.0f * static_cast<float>(i));
    huge.up(200000, 100);
  });
  std::fprintf(stderr, "eraser: a drag of 50 moves across a 250,000-point stroke with handles: %.1f ms\n", us / 1000.0);
  return 0;
}
