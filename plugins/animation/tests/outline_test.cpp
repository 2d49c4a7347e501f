// The bake's geometry: cubic outlines of shape items, their quadratic approximation in the
// composition's unit square, and dashes.
#include <varkel_plugin_animation/renderer_sdf/outline.hpp>

#include <cmath>

#include <gtest/gtest.h>

namespace varkel_plugin_animation::renderer_sdf {
namespace {

const Affine kIdentity{};

BezierPath straight(std::vector<Vec2> vertices, bool closed) {
  BezierPath path;
  path.vertices = std::move(vertices);
  path.in_tangents.assign(path.vertices.size(), Vec2{});
  path.out_tangents.assign(path.vertices.size(), Vec2{});
  path.closed = closed;
  return path;
}

std::uint32_t count_of(const BezierPath& path, std::vector<Vec2>* out = nullptr) {
  std::vector<Vec2> curves;
  const std::uint32_t n = add_bezier_curves(path, kIdentity, curves, 1.0f, 1.0f);
  EXPECT_EQ(curves.size(), 3u * n);
  if (out != nullptr) *out = std::move(curves);
  return n;
}

TEST(AnimationOutline, CubicsBecomeQuadratics) {
  std::vector<Vec2> curves;
  EXPECT_EQ(count_of(straight({{0, 0}, {10, 4}}, false), &curves), 1u);
  EXPECT_EQ(curves[1], (Vec2{5, 2}));
  EXPECT_EQ(count_of(straight({{0, 0}, {10, 4}}, true)), 2u);

  BezierPath quarter;
  quarter.vertices = {{1, 0}, {0, 1}};
  quarter.out_tangents = {{0, kKappa}, {}};
  quarter.in_tangents = {{}, {kKappa, 0}};
  EXPECT_EQ(count_of(quarter, &curves), 3u);
  // Each quadratic passes through the cubic's point at the middle of its interval.
  const Cubic cubic{{1, 0}, {1, kKappa}, {kKappa, 1}, {0, 1}};
  const Vec2 mid_first = eval_cubic(cubic, 1.0f / 6.0f);
  const Vec2 q = {0.25f * curves[0].x + 0.5f * curves[1].x + 0.25f * curves[2].x,
                  0.25f * curves[0].y + 0.5f * curves[1].y + 0.25f * curves[2].y};
  EXPECT_NEAR(q.x, mid_first.x, 1e-5f);
  EXPECT_NEAR(q.y, mid_first.y, 1e-5f);

  BezierPath loop;  // both ends on one point
  loop.vertices = {{0, 0}, {0, 0}};
  loop.out_tangents = {{10, 0}, {}};
  loop.in_tangents = {{}, {0, 10}};
  EXPECT_EQ(count_of(loop), 2u);
  BezierPath flat;
  flat.vertices = {{0, 0}, {1, 0}};
  flat.out_tangents = {{1000, 0.001f}, {}};
  flat.in_tangents = {{}, {-1000, 0}};
  EXPECT_EQ(count_of(flat), 8u);

  BezierPath short_lists;  // the second segment's tangents are both missing
  short_lists.vertices = {{0, 0}, {5, 5}, {10, 0}};
  short_lists.out_tangents = {{0, 3}};
  short_lists.in_tangents = {{0, 0}};
  EXPECT_EQ(count_of(short_lists, &curves), 4u);  // three pieces, then one straight
  EXPECT_EQ(curves[10], (Vec2{7.5f, 2.5f}));

  // Points are stored in the unit square; a size of 0 gives none that is not finite.
  EXPECT_EQ(add_bezier_curves(straight({{0, 0}, {10, 4}}, false), kIdentity, curves, 10.0f, 4.0f), 1u);
  EXPECT_EQ(curves.back(), (Vec2{1, 1}));
  std::vector<Vec2> none;
  EXPECT_EQ(add_bezier_curves(straight({{0, 0}, {10, 4}}, false), kIdentity, none, 0.0f, 4.0f), 0u);
  EXPECT_TRUE(none.empty());
}

TEST(AnimationOutline, ShapeItemsAsOutlines) {
  const BezierPath rounded = rect_outline({0, 0}, {6, 20}, 5.0f);
  ASSERT_EQ(rounded.vertices.size(), 8u);
  EXPECT_EQ(rounded.vertices[0], (Vec2{-3, -10 + 3}));
  EXPECT_NEAR(rounded.in_tangents[0].y, 3.0f * kKappa, 1e-6f);
  const BezierPath square = rect_outline({0, 0}, {6, 20}, 0.005f);
  EXPECT_EQ(square.vertices.size(), 4u);
  EXPECT_TRUE(square.closed);

  const BezierPath ellipse = ellipse_outline({1, 1}, {4, 2});
  EXPECT_EQ(ellipse.vertices[0], (Vec2{1, 0}));
  EXPECT_NEAR(ellipse.out_tangents[0].x, 2.0f * kKappa, 1e-6f);

  lottie::Polystar star;
  star.position = {Vec2{0, 0}};
  star.points = {5.0f};
  star.outer_radius = {10.0f};
  star.inner_radius = {4.0f};
  star.outer_roundness = {0.0f};
  star.inner_roundness = {0.0f};
  star.rotation = {0.0f};
  const BezierPath five = star_outline(star, 0.0f);
  ASSERT_EQ(five.vertices.size(), 10u);
  EXPECT_NEAR(five.vertices[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(five.vertices[0].y, -10.0f, 1e-5f);
  star.star_type = 2;
  star.points = {2.7f};
  EXPECT_EQ(star_outline(star, 0.0f).vertices.size(), 3u);
  star.points = {1e9f};
  EXPECT_EQ(star_outline(star, 0.0f).vertices.size(), kMaxStarPoints);
}

TEST(AnimationOutline, PathsBlendBetweenKeyframes) {
  lottie::Keyframes<BezierPath> frames;
  frames.frames.push_back({0.0f, straight({{0, 0}, {10, 0}, {20, 0}}, true), std::nullopt, false});
  frames.frames.push_back({10.0f, straight({{0, 10}, {10, 10}}, false), std::nullopt, false});
  const lottie::Value<BezierPath> value{frames};
  const BezierPath half = path_at_time(value, 5.0f);
  EXPECT_EQ(half.vertices, (std::vector<Vec2>{{0, 5}, {10, 5}}));
  EXPECT_TRUE(half.closed);
  EXPECT_EQ(path_at_time(value, -1.0f).vertices.size(), 3u);
  EXPECT_EQ(path_at_time(value, 99.0f).vertices.size(), 2u);
  EXPECT_EQ(path_at_time(value, std::nanf("")).vertices.size(), 3u);
}

TEST(AnimationOutline, DashesFollowThePatternAndItsPhase) {
  // Handles at thirds: the cubic's parameter runs evenly along the line.
  BezierPath line = straight({{0, 0}, {20, 0}}, false);
  line.out_tangents[0] = {20.0f / 3.0f, 0};
  line.in_tangents[1] = {-20.0f / 3.0f, 0};
  EXPECT_TRUE(dash_outline(line, kIdentity, {0.0002f, 0.0002f}, 0.0f).dashes.empty());
  // Offset -2 with (4, 4): phase 6, so 2 units of gap come first, then a dash of 4.
  const DashResult dashed = dash_outline(line, kIdentity, {4.0f, 4.0f}, -2.0f);
  ASSERT_FALSE(dashed.dashes.empty());
  EXPECT_NEAR(dashed.dashes[0].vertices.front().x, 2.0f, 1e-4f);
  EXPECT_NEAR(dashed.dashes[0].vertices.back().x, 6.0f, 1e-4f);

  // A dash across a curved vertex keeps both sides' curves.
  BezierPath bend;
  bend.vertices = {{0, 0}, {10, 0}, {10, 10}};
  bend.out_tangents = {{3, -3}, {3, 3}, {}};
  bend.in_tangents = {{}, {-3, -3}, {3, -3}};
  const DashResult across = dash_outline(bend, kIdentity, {100.0f, 1.0f}, 0.0f);
  ASSERT_EQ(across.dashes.size(), 1u);
  EXPECT_EQ(across.dashes[0].vertices.size(), 3u);
  EXPECT_EQ(across.dashes[0].out_tangents[1], (Vec2{3, 3}));

  // A pattern far finer than a long outline is not walked: the stroke is drawn whole.
  const DashResult fine = dash_outline(straight({{0, 0}, {1e6f, 0}}, false), kIdentity, {0.001f, 0.001f}, 0.0f);
  EXPECT_TRUE(fine.too_many);
  EXPECT_TRUE(fine.dashes.empty());
}

}  // namespace
}  // namespace varkel_plugin_animation::renderer_sdf
