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
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_eraser/tool.hpp>
#include <varkel_plugin_freedraw/bundle.hpp>
#include <varkel_plugin_highlighter/bundle.hpp>
#include <varkel_plugin_pen_element/bundle.hpp>

namespace {

using varkel_base::json::Json;
using varkel_base::testing::median;
using varkel_base::testing::time_us;
namespace tool_input = varkel_core::tools::tool_input;

constexpr int kDrags = 21;
constexpr float kCell = 100.0f;

struct Board {
  varkel_base::clock::ManualClock clock{1000.0};
  varkel_renderer::plugin_bundle::PluginBundleRegistry kinds = [] {
    varkel_renderer::plugin_bundle::PluginBundleRegistry registry;
    using varkel_renderer::plugin_bundle::BundleSet;
    varkel_plugin_pen_element::bundle::register_into(registry, BundleSet::Manifest);
    varkel_plugin_highlighter::bundle::register_into(registry, BundleSet::Manifest);
    varkel_plugin_freedraw::bundle::register_into(registry, BundleSet::Manifest);
    return registry;
  }();
  varkel_core::world::VoskWorld world;
  tool_input::InputState input;
  varkel_core::preview::PreviewState preview;
  varkel_core::tools::ToolContext ctx{world, input, kinds.registrar.bounds, preview};
  varkel_plugin_eraser::tool::EraserTool tool{clock};
  std::uint32_t next = 1;

  void add(Json record) {
    const varkel_core::entity::EntityId entity{next++, 1};
    if (!kinds.registrar.components.spawn_entity_at(world, entity, std::vector<Json>{std::move(record)})) {
      std::fprintf(stderr, "a stroke was refused\n");
    }
  }
  void at(float x, float y, const tool_input::RawInputEvent& event) {
    input.world_position = {x, y};
    (void)tool.on_input(event, ctx);
  }
  // A press, a move every 4 units along y = row, a release.
  void drag(float x0, float x1, float y) {
    at(x0, y, tool_input::PointerDown{});
    for (float x = x0 + 4; x <= x1; x += 4) at(x, y, varkel_core::testing::held(1));
    at(x1, y, tool_input::PointerUp{});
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
    huge.at(1000, -100, tool_input::PointerDown{});
    for (int i = 1; i <= 50; ++i) huge.at(1000, -100 + 4.0f * static_cast<float>(i), varkel_core::testing::held(1));
    huge.at(1000, 100, tool_input::PointerUp{});
  });
  std::fprintf(stderr, "eraser: a drag of 50 moves across a 250,000-point stroke with handles: %.1f ms\n", us / 1000.0);
  return 0;
}
