// One pointer move of each ink tool while drawing, at 100 and at 10,000 raw points, the
// board's clock 8 ms on per move. Prints
//   ink pen_move points=10000 a_us=<median move at 100> b_us=<median move at 10,000> ratio=<b/a>
//   ink highlighter_move points=10000 a_us=<...> b_us=<...> ratio=<b/a>
// The live preview keeps a move's cost independent of the stroke's length: r <= 3.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_plugin_highlighter/tool.hpp>
#include <varkel_plugin_pen/tool.hpp>

namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::testing::median;
using varkel_base::testing::time_us;

constexpr std::size_t kPoints = 10000;
// Moves timed after each of the two marks.
constexpr std::size_t kSamples = 301;

// A spiral 3 units a step: every move is captured and nothing collapses to a line.
std::vector<varkel_core::Vec2> spiral(std::size_t n) {
  std::vector<varkel_core::Vec2> points;
  float angle = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float radius = 50.0f + 10.0f * angle / (2.0f * std::numbers::pi_v<float>);
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    angle += 3.0f / radius;
  }
  return points;
}

template <class Tool>
void measure(std::string_view name) {
  varkel_base::clock::ManualClock clock(1000.0);
  varkel_core::world::VoskWorld world;
  tool_input::InputState input;
  const varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  varkel_core::preview::PreviewState preview;
  varkel_core::tools::ToolContext ctx{world, input, bounds, preview};
  Tool tool(clock);
  const auto path = spiral(kPoints + kSamples);
  input.world_position = path[0];
  (void)tool.on_input(tool_input::PointerDown{}, ctx);
  tool_input::PointerMove held;
  held.buttons = 1;
  std::vector<double> a;
  std::vector<double> b;
  for (std::size_t i = 1; i < kPoints + kSamples; ++i) {
    input.world_position = path[i];
    clock.advance(8.0);
    const double us = time_us([&] { (void)tool.on_input(held, ctx); });
    if (i >= 100 && i < 100 + kSamples) a.push_back(us);
    if (i >= kPoints) b.push_back(us);
  }
  if (tool.raw_points().size() != kPoints + kSamples) std::fprintf(stderr, "%s: moves were dropped\n", std::string(name).c_str());
  const double a_us = median(a);
  const double b_us = median(b);
  std::printf("ink %s points=%zu a_us=%.2f b_us=%.2f ratio=%.2f\n", std::string(name).c_str(), kPoints, a_us, b_us, b_us / a_us);
}

}  // namespace

int main() {
  measure<varkel_plugin_pen::tool::PenTool>("pen_move");
  measure<varkel_plugin_highlighter::tool::HighlighterTool>("highlighter_move");
  return 0;
}
