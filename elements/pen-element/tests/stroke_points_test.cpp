// The point pipeline: the worked cases of each step, and the simplifier against simplify-js
// (tools/simplify-oracle under Node) and on a stroke that splits one point at a time.
#include <varkel_plugin_pen_element/stroke_points.hpp>

#include <pthread.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/node_oracle.hpp>

namespace varkel_plugin_pen_element::stroke_points {
namespace {

using varkel_base::json::Json;
using Points = std::vector<Vec2>;

TEST(StrokePoints, Tolerance) {
  EXPECT_DOUBLE_EQ(tol(1.0f), 0.8);
  EXPECT_DOUBLE_EQ(tol(0.1f), 2.5);
  EXPECT_DOUBLE_EQ(tol(0.01f), 2.5);
  EXPECT_DOUBLE_EQ(tol(8.0f), 0.15);
}

TEST(StrokePoints, PenSmoothingOfAGentleTurn) {
  const Points raw{{0, 0}, {2, 2}, {4, 0}};
  Points once = raw;
  once[1] = {2, 1};
  EXPECT_EQ(pre_smooth(raw)[1], (Vec2{2, 0.0625f}));
  EXPECT_EQ(smooth_keeping_corners(pre_smooth(raw)), (Points{{0, 0}, {2, 0.03125f}, {4, 0}}));
  EXPECT_EQ(build_pen_points(raw, 1.0f), (Points{{0, 0}, {2, 0.03125f}, {4, 0}}));
  // A sharp corner and a repeated point stay where they are.
  EXPECT_EQ(smooth_keeping_corners(raw), raw);
  const Points repeated{{0, 0}, {0, 0}, {4, 0}};
  EXPECT_EQ(smooth_keeping_corners(repeated), repeated);
}

TEST(StrokePoints, TailHook) {
  const std::vector<std::pair<Vec2, Vec2>> cases{
      {{8, 1}, {10, 0}},   // turned back: projected, never past the previous point
      {{11, 2}, {11, 0}},  // turned more than 60 degrees: laid onto the line
      {{12, 3}, {12, 3}},  // a gentler turn stays
      {{10, 7}, {10, 7}},  // not short enough
  };
  for (const auto& [last, fixed] : cases) {
    Points points{{0, 0}, {10, 0}, last};
    fix_tail_hook(points);
    EXPECT_EQ(points.back(), fixed) << last.x << ", " << last.y;
  }
}

TEST(StrokePoints, Handles) {
  const auto handles = build_handles(Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  ASSERT_TRUE(handles);
  ASSERT_EQ(handles->size(), 4u);
  EXPECT_EQ((*handles)[0].in, std::nullopt);
  EXPECT_EQ((*handles)[0].out, (Vec2{1.0f / 6.0f, 0}));
  EXPECT_EQ((*handles)[1].in, (Vec2{-1.0f / 6.0f, 0}));
  EXPECT_EQ((*handles)[3].out, std::nullopt);
  EXPECT_TRUE((*handles)[3].in);
  EXPECT_FALSE(build_handles(Points{{0, 0}, {1, 0}, {2, 1}}));
  EXPECT_FALSE(build_handles(Points{{0, 0}, {1, 0}}));
}

TEST(StrokePoints, PipelinesAtTheirEdges) {
  const Points two{{0, 0}, {3, 4}};
  EXPECT_EQ(build_pen_points(two, 1.0f), two);
  EXPECT_EQ(build_highlighter_points(two, true, 1.0f), two);
  EXPECT_TRUE(build_pen_points(Points{{1, 1}}, 1.0f).empty());
  EXPECT_TRUE(build_highlighter_points(Points{{1, 1}}, true, 1.0f).empty());
  // A straight drag collapses to its ends at any zoom.
  const Points straight{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  for (const float zoom : {0.1f, 1.0f, 8.0f}) {
    EXPECT_EQ(build_pen_points(straight, zoom), (Points{{0, 0}, {5, 5}})) << zoom;
    EXPECT_EQ(build_highlighter_points(straight, true, zoom), (Points{{0, 0}, {5, 5}})) << zoom;
  }
  EXPECT_EQ(build_highlighter_points(straight, false, 1.0f), straight);
}

// simplify-js run by Node on each polyline.
std::vector<Points> oracle(const std::vector<std::pair<Points, double>>& inputs) {
  std::vector<Json> lines;
  for (const auto& [points, tolerance] : inputs) {
    Json line{{"points", Json::array()}, {"tolerance", tolerance}};
    for (const Vec2 p : points) line["points"].push_back(Json::array({double{p.x}, double{p.y}}));
    lines.push_back(std::move(line));
  }
  std::vector<Points> out;
  for (const Json& answer : varkel_base::testing::run_node_oracle("tools/simplify-oracle", "simplify.mjs", lines)) {
    Points points;
    for (const Json& p : answer.at("points")) {
      points.push_back({static_cast<float>(p[0].get<double>()), static_cast<float>(p[1].get<double>())});
    }
    out.push_back(std::move(points));
  }
  return out;
}

TEST(StrokePoints, SimplifierAgreesWithSimplifyJs) {
  const std::uint32_t seed = 123;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  std::normal_distribution<float> step(0.0f, 1.0f);
  std::vector<std::pair<Points, double>> inputs;
  for (int walk = 0; walk < 20; ++walk) {
    Points points{{0, 0}};
    for (int i = 1; i < 1000; ++i) points.push_back({points.back().x + step(random), points.back().y + step(random)});
    for (const double tolerance : {0.15, 0.8, 2.5}) inputs.emplace_back(points, tolerance);
  }
  // A last point equal to the last one kept, and a stroke inside the tolerance: the radial
  // pass keeps the last point unless it kept it already.
  inputs.emplace_back(Points{{0, 0}, {5, 0}, {5, 0}}, 0.8);
  inputs.emplace_back(Points{{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0.1f}}, 0.8);
  const std::vector<Points> expected = oracle(inputs);
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Points ours = simplify_points(inputs[i].first, inputs[i].second);
    EXPECT_EQ(ours, expected[i]) << "input " << i << ", tolerance " << inputs[i].second;
  }
}

// A zigzag of growing amplitude: every split of the simplifier peels off the point before
// the range's end. Each corner is followed by 49 points within the tolerance of it.
Points peeling_zigzag(std::size_t corners) {
  Points points;
  points.reserve(corners * 50);
  for (std::size_t i = 0; i < corners; ++i) {
    const float x = static_cast<float>(i);
    const float y = (i % 2 == 0 ? 1.0f : -1.0f) * x;
    for (int k = 0; k < 50; ++k) points.push_back({x + static_cast<float>(k) * 0.001f, y});
  }
  return points;
}

TEST(StrokePoints, DeepSplitsNeedNoDeepStack) {
  const Points zigzag = peeling_zigzag(20000);
  ASSERT_EQ(zigzag.size(), 1000000u);
  struct Run {
    const Points* in;
    Points out;
  } run{&zigzag, {}};
  // A stack of 256 KiB: a recursion per split would need far more for 20,000 corners.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* arg) -> void* {
                  auto* r = static_cast<Run*>(arg);
                  r->out = simplify_points(*r->in, 0.8);
                  return nullptr;
                },
                &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  // Every corner stays but the last, which the input's last point, within the tolerance of it,
  // stands in for.
  ASSERT_EQ(run.out.size(), 20000u);
  EXPECT_EQ(run.out[1], (Vec2{1, -1}));
  EXPECT_EQ(run.out.back(), zigzag.back());
}

}  // namespace
}  // namespace varkel_plugin_pen_element::stroke_points
