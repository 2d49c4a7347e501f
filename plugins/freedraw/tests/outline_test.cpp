// The outline: perfect-freehand's getStroke under Node as the oracle for twelve strokes, the
// builder fed point by point against the outline computed whole, and the edge cases.
#include <varkel_plugin_freedraw/outline.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/node_oracle.hpp>

namespace varkel_plugin_freedraw::outline {
namespace {

using varkel_base::json::Json;
using Points = std::vector<StrokePoint>;

// One named case: the name goes into the failure trace, and both generators get the same points
// and options.
struct Stroke {
  const char* name;
  Points points;
  OutlineOptions options;
};

// getStroke of each stroke, run by Node.
std::vector<std::vector<Point2>> oracle(const std::vector<Stroke>& strokes) {
  // Each stroke becomes one JSON record, and the caller pairs answer i with stroke i, so the order
  // has to be kept on the way out and back.
  std::vector<Json> lines;
  for (const Stroke& stroke : strokes) {
    Json points = Json::array();
    // Widening a float to double is exact, so the script works on the same coordinates as the
    // builder.
    for (const StrokePoint& p : stroke.points) points.push_back(Json::array({double{p.x}, double{p.y}, double{p.pressure}}));
    const OutlineOptions& o = stroke.options;
    lines.push_back(Json{{"points", points},
                         {"options", {{"size", o.size}, {"thinning", o.thinning}, {"smoothing", o.smoothing},
                                      {"streamline", o.streamline}, {"taperStart", o.taper_start},
                                      {"taperEnd", o.taper_end}}}});
  }
  std::vector<std::vector<Point2>> out;
  for (const Json& answer : varkel_base::testing::run_node_oracle("tools/freehand-oracle", "outline.mjs", lines)) {
    std::vector<Point2> outline;
    for (const Json& p : answer.at("outline")) outline.push_back({p[0].get<double>(), p[1].get<double>()});
    out.push_back(std::move(outline));
  }
  return out;
}

// Adds every point first and updates once into fresh sides, with false as the flag; the
// point-by-point test updates after each add with true.
std::vector<Vec2> whole(const Stroke& stroke) {
  OutlineBuilder builder(stroke.options);
  for (const StrokePoint& p : stroke.points) builder.add(p);
  OutlineSides sides;
  builder.update(sides, false);
  return sides.flat();
}

std::vector<Stroke> strokes() {
  const OutlineOptions plain{.size = 8, .thinning = 0.5, .smoothing = 0.5, .streamline = 0.5};
  // The fixed seed repeats the walk from run to run. The distributions may give other values on
  // another standard library, which does no harm because the oracle is asked about the points made
  // here.
  std::mt19937 random(7);
  std::normal_distribution<float> step(0.0f, 3.0f);
  std::uniform_real_distribution<float> pressure(0.0f, 1.0f);
  Points walk{{0, 0, 0.5f}};
  // A braced list is evaluated left to right, so the draws go x step, y step, pressure; the walk
  // ends with 301 points.
  for (int i = 0; i < 300; ++i) walk.push_back({walk.back().x + step(random), walk.back().y + step(random), pressure(random)});
  Points circle;
  // The bound is inclusive: 81 points, the last after a full turn and so back at (140, 100) to
  // within rounding.
  for (int i = 0; i <= 80; ++i) {
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 80.0f;
    circle.push_back({100 + 40 * std::cos(a), 100 + 40 * std::sin(a), 0.5f});
  }
  Points zigzag;
  // x runs from 0 to 110 while y flips between 0 and 30, which makes each inner point a sharp
  // corner.
  for (int i = 0; i < 12; ++i) zigzag.push_back({static_cast<float>(i * 10), static_cast<float>((i % 2) * 30), 0.5f});
  Points line;
  for (int i = 0; i < 40; ++i) line.push_back({static_cast<float>(i * 2), 5.0f, 0.5f});
  Points loop;
  // t runs from 0 to 12, nearly two periods of 2 pi, so the path crosses itself at the origin and
  // then retraces its own shape.
  for (int i = 0; i <= 120; ++i) {
    const float t = static_cast<float>(i) * 0.1f;
    loop.push_back({30 * std::sin(t), 30 * std::sin(t) * std::cos(t), 0.5f});
  }
  OutlineOptions tapered = plain;
  tapered.taper_start = 20;
  tapered.taper_end = 30;
  OutlineOptions thick = plain;
  thick.size = 24;
  thick.thinning = 0.8;
  thick.smoothing = 0.2;
  thick.streamline = 0.1;
  OutlineOptions unthinned = plain;
  unthinned.thinning = 0;
  // The small cases are the awkward ones: "shorter than its size" is about 3.8 long against a size
  // of 8, and "one place" has neither length nor direction.
  return {
      {"two points", {{0, 0, 0.5f}, {30, 10, 0.5f}}, plain},
      {"three points", {{0, 0, 0.5f}, {3, 1, 0.2f}, {9, 4, 0.9f}}, plain},
      {"shorter than its size", {{0, 0, 0.5f}, {1, 1, 0.5f}, {2, 1, 0.5f}, {3, 2, 0.5f}}, plain},
      {"one place", {{5, 5, 0.5f}, {5, 5, 0.5f}, {5, 5, 0.5f}}, plain},
      {"line", line, plain},
      {"zigzag", zigzag, plain},
      {"circle", circle, plain},
      {"figure eight", loop, plain},
      {"walk", walk, plain},
      {"walk tapered", walk, tapered},
      {"circle thick", circle, thick},
      {"zigzag unthinned", zigzag, unthinned},
  };
}

TEST(Outline, MatchesPerfectFreehand) {
  const auto cases = strokes();
  const auto expected = oracle(cases);
  // Stops here on a missing answer, since expected[i] would otherwise be read past its end.
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto ours = whole(cases[i]);
    // Points are compared index by index, so the outline must agree in count, starting point and
    // direction, not just in shape.
    ASSERT_EQ(ours.size(), expected[i].size());
    for (std::size_t k = 0; k < ours.size(); ++k) {
      EXPECT_NEAR(ours[k].x, expected[i][k].x, 1e-3) << k;
      EXPECT_NEAR(ours[k].y, expected[i][k].y, 1e-3) << k;
    }
  }
}

// After every point the builder's outline is exactly the outline computed whole.
TEST(Outline, PointByPointIsTheWholeOutline) {
  // One sides object lives through the whole stroke, so an update that left a stale part behind
  // would show at the step n where it happened.
  for (const Stroke& stroke : strokes()) {
    SCOPED_TRACE(stroke.name);
    OutlineBuilder builder(stroke.options);
    OutlineSides sides;
    for (std::size_t n = 0; n < stroke.points.size(); ++n) {
      builder.add(stroke.points[n]);
      builder.update(sides, true);
      // The end iterator lies one past point n, so n = 0 compares strokes of a single point.
      const Stroke prefix{stroke.name, Points(stroke.points.begin(), stroke.points.begin() + static_cast<long>(n) + 1),
                          stroke.options};
      ASSERT_EQ(sides.flat(), whole(prefix)) << n;
    }
  }
}

TEST(Outline, StoredOutlines) {
  const components::FreedrawStrokeStyle style;
  // A single point gives no outline, and neither does a size of zero below.
  EXPECT_EQ(generate_outline(Points{{0, 0, 0.5f}}, style), std::nullopt);
  components::FreedrawStrokeStyle none = style;
  none.size = 0;
  EXPECT_EQ(generate_outline(Points{{0, 0, 0.5f}, {10, 0, 0.5f}}, none), std::nullopt);
  // Two points suffice; a taper of 0.5 is a length of one size.
  const auto two = generate_outline(Points{{0, 0, 0.5f}, {10, 0, 0.5f}}, style);
  ASSERT_TRUE(two);
  EXPECT_GT(two->size(), 2u);
  components::FreedrawStrokeStyle tapered = style;
  tapered.taper_start = 0.5f;
  // The style's 0.5 turns into a length of 4.0 in the options, while the end that was not set
  // stays at 0.
  EXPECT_EQ(options_of(tapered).taper_start, 4.0);
  EXPECT_EQ(options_of(tapered).taper_end, 0.0);
  // A point the generator cannot place in 32-bit floats is left out.
  const auto far = generate_outline(Points{{0, 0, 0.5f}, {3e38f, 0, 0.5f}, {3e38f, 3e38f, 0.5f}}, style);
  // Either answer passes: no outline, or one whose points are all finite. 3e38 still fits a float,
  // whose limit is about 3.4e38, but its double or its square does not.
  if (far) {
    for (const auto p : *far) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

}  // namespace
}  // namespace varkel_plugin_freedraw::outline
