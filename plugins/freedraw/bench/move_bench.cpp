// One pointer move of the freedraw tool while drawing, at 100 and at 10,000 captured points.
// Prints
//   freedraw move points=10000 a_us=<median move at 100> b_us=<median move at 10,000> ratio=<b/a>
// The preview's outline is kept up to date point by point, so a move costs about the same
// however long the stroke is: r <= 3.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_freedraw/tool.hpp>

namespace {

using varkel_base::testing::median;
using varkel_base::testing::time_us;

constexpr std::size_t kPoints = 10000;
// Moves timed after each of the two marks.
constexpr std::size_t kSamples = 301;

}  // namespace

int main() {
  varkel_core::testing::ToolHarness<varkel_plugin_freedraw::tool::FreedrawTool> h;
  h.at(50, 0, varkel_core::tools::tool_input::PointerDown{});
  // A spiral 3 units a step: every move is captured.
  float angle = 0.0f;
  std::vector<double> a;
  std::vector<double> b;
  for (std::size_t i = 1; i < kPoints + kSamples; ++i) {
    const float radius = 50.0f + 10.0f * angle / (2.0f * std::numbers::pi_v<float>);
    angle += 3.0f / radius;
    const double us = time_us([&] { h.at(radius * std::cos(angle), radius * std::sin(angle), varkel_core::testing::held(1)); });
    if (i >= 100 && i < 100 + kSamples) a.push_back(us);
    if (i >= kPoints) b.push_back(us);
  }
  if (h.tool.points().size() != kPoints + kSamples) std::fprintf(stderr, "moves were dropped\n");
  const double a_us = median(a);
  const double b_us = median(b);
  std::printf("freedraw move points=%zu a_us=%.2f b_us=%.2f ratio=%.2f\n", kPoints, a_us, b_us, b_us / a_us);
  return 0;
}
