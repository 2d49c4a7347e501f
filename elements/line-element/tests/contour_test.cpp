// Shape outlines where connectors meet shapes, held against the shader's drawn edge.
#include <varkel_plugin_line_element/contour.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include "shape_distance.hpp"

namespace varkel_plugin_line_element::contour {
namespace {

using varkel_plugin_shape_element::components::ShapeKind;

Geometry sized(ShapeKind kind, float w, float h) { return Geometry::sized(kind, w, h); }

void expect_near(std::optional<Vec2> actual, Vec2 expected, const char* what) {
  ASSERT_TRUE(actual) << what;
  EXPECT_NEAR(actual->x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual->y, expected.y, 1e-3f) << what;
}

TEST(Contour, SidesAreAtLocalPlusYAndTiesFollowTheOrder) {
  const auto diamond = *shape_outline(sized(ShapeKind::Diamond, 80, 60));
  expect_near(contour_side_center(diamond, Side::Top), {0, 30}, "top");
  expect_near(contour_side_center(diamond, Side::Bottom), {0, -30}, "bottom");
  expect_near(contour_side_center(diamond, Side::Left), {-40, 0}, "left");

  struct Case {
    Vec2 point;
    SideT expected;
  };
  const Case cases[] = {
      {{0, 50}, {Side::Top, 0.5f}},
      {{-50, 50}, {Side::Top, 0.0f}},    // top and left tie: top
      {{0, 0}, {Side::Top, 0.5f}},       // all four tie: top
      {{0, -49}, {Side::Bottom, 0.5f}},
      {{-50, 10}, {Side::Left, 0.6f}},
      {{55, 60}, {Side::Right, 1.0f}},   // t clamped
      {{-50, -50}, {Side::Bottom, 0.0f}},
  };
  for (const Case& c : cases) {
    const SideT got = side_t_for_bbox_projection(100, 100, c.point);
    EXPECT_EQ(got.side, c.expected.side) << c.point.x << "," << c.point.y;
    EXPECT_NEAR(got.t, c.expected.t, 1e-6f) << c.point.x << "," << c.point.y;
  }
  // Left and right tie only on a zero-width box: left wins.
  EXPECT_EQ(side_t_for_bbox_projection(0, 100, {0, 0}).side, Side::Left);
}

TEST(Contour, NearestPointAndSidePoints) {
  EXPECT_EQ(shape_nearest_contour_point(sized(ShapeKind::Rect, 10, 10), {3, 3}), std::nullopt);
  EXPECT_EQ(shape_nearest_contour_point(Geometry::circle(10), {0, 0}), std::nullopt);
  EXPECT_EQ(shape_side_point(sized(ShapeKind::Document, 10, 10), Side::Top, 0.5f), std::nullopt);
  // A circle projects radially.
  const auto hit = shape_nearest_contour_point(Geometry::circle(10), {30, 40});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.x, 6, 1e-5f);
  EXPECT_NEAR(hit->point.y, 8, 1e-5f);
  EXPECT_EQ(hit->side, Side::Top);
  // Nearest on an outline edge, side from the box.
  const auto on_triangle = shape_nearest_contour_point(sized(ShapeKind::Triangle, 100, 100), {0, 80});
  ASSERT_TRUE(on_triangle);
  EXPECT_NEAR(on_triangle->point.y, 50, 1e-4f);
  EXPECT_EQ(on_triangle->side, Side::Top);
  EXPECT_NEAR(on_triangle->t, 0.5f, 1e-6f);

  const Geometry ellipse = Geometry::ellipse(40, 20);
  expect_near(shape_side_point(ellipse, Side::Right, 0.5f), {40, 0}, "ellipse right");
  // Towards the box corner (−rx, ry), on the ellipse: not the corner itself.
  expect_near(shape_side_point(ellipse, Side::Top, 0.0f), {-40 / std::sqrt(2.0f), 20 / std::sqrt(2.0f)}, "ellipse top");
  // A polygon: the ray towards the side's box point.
  expect_near(shape_side_point(sized(ShapeKind::Diamond, 100, 100), Side::Top, 0.5f), {0, 50}, "diamond top");
  expect_near(shape_side_point(sized(ShapeKind::Cross, 100, 100), Side::Right, 0.5f), {50, 0}, "cross right");
}

TEST(Contour, OutlinesOfTheKinds) {
  const auto right = *shape_outline(sized(ShapeKind::ArrowRight, 140, 80));
  const auto left = *shape_outline(sized(ShapeKind::ArrowLeft, 140, 80));
  ASSERT_EQ(right.size(), 7u);
  ASSERT_EQ(left.size(), 7u);
  for (std::size_t i = 0; i < right.size(); ++i) EXPECT_EQ(left[i], (Vec2{-right[i].x, right[i].y}));
  EXPECT_EQ(right[3], (Vec2{70, 0}));
  EXPECT_EQ(right[1], (Vec2{70 - 38, -16}));  // head min(49, 38)

  for (ShapeKind kind : {ShapeKind::ArrowBoth, ShapeKind::Cross, ShapeKind::SpeechBubble, ShapeKind::Db,
                         ShapeKind::Cloud}) {
    const Geometry flat = sized(kind, 0, 100);
    EXPECT_TRUE(shape_outline(flat)->empty()) << static_cast<int>(kind);
    EXPECT_FALSE(shape_contains_point(flat, {0, 0})) << static_cast<int>(kind);
  }
  for (ShapeKind kind : {ShapeKind::Circle, ShapeKind::Rect, ShapeKind::RoundedRect, ShapeKind::Ellipse,
                         ShapeKind::Document}) {
    EXPECT_EQ(shape_outline(sized(kind, 10, 10)), std::nullopt);
  }

  const auto bubble = *shape_outline(sized(ShapeKind::SpeechBubble, 160, 100));
  ASSERT_EQ(bubble.size(), 40u);
  EXPECT_EQ(bubble.back(), bubble.front());
  EXPECT_EQ(bubble[28], (Vec2{-40, 50}));  // the tail's tip
  const auto db = *shape_outline(sized(ShapeKind::Db, 120, 80));
  EXPECT_EQ(db.size(), 53u);
  EXPECT_EQ(regular_polygon_points(6, 200, 100, 0)[0], (Vec2{100, 0}));

  // The cloud's outline spans what its circles span.
  const auto cloud = *shape_outline(sized(ShapeKind::Cloud, 200, 100));
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
  for (Vec2 p : cloud) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  EXPECT_NEAR(min_x, -112, 0.5f);
  EXPECT_NEAR(max_x, 113, 0.5f);
  EXPECT_NEAR(min_y, -43, 0.5f);
  EXPECT_NEAR(max_y, 38.5f, 0.5f);
  EXPECT_EQ(cloud.back(), cloud.front());
}

TEST(Contour, Containment) {
  const Geometry triangle = sized(ShapeKind::Triangle, 100, 60);
  EXPECT_TRUE(shape_contains_point(triangle, {0, 0}));
  EXPECT_FALSE(shape_contains_point(triangle, {0, -31}));
  EXPECT_TRUE(shape_contains_point(sized(ShapeKind::Rect, 10, 10), {5, -5}));  // edges count
  EXPECT_TRUE(shape_contains_point(Geometry::circle(5), {3, 4}));
  EXPECT_FALSE(shape_contains_point(Geometry::ellipse(5, 2), {0, 2.1f}));
  const Geometry star = sized(ShapeKind::Star, 100, 100);
  EXPECT_TRUE(shape_contains_point(star, {0, -45}));   // inside the top point
  EXPECT_FALSE(shape_contains_point(star, {0, 40}));   // between the two lower points
}

// Every outline vertex lies on the edge the shader draws: a sign, factor or orientation slip
// on either side moves them apart by far more than a unit.
TEST(Contour, OutlineVerticesOnTheDrawnEdge) {
  const struct {
    ShapeKind kind;
    int shader_id;
  } kinds[] = {{ShapeKind::Triangle, 5},     {ShapeKind::Diamond, 6},   {ShapeKind::Pentagon, 7},
               {ShapeKind::Hexagon, 8},      {ShapeKind::Star, 9},      {ShapeKind::Octagon, 10},
               {ShapeKind::ArrowRight, 11},  {ShapeKind::ArrowLeft, 12}, {ShapeKind::ArrowBoth, 16},
               {ShapeKind::SpeechBubble, 17}, {ShapeKind::Cloud, 13},    {ShapeKind::Db, 15},
               {ShapeKind::Cross, 14}};
  for (const auto& [w, h] : {std::pair{200.0f, 100.0f}, std::pair{90.0f, 160.0f}}) {
    for (const auto& k : kinds) {
      const auto outline = shape_outline(sized(k.kind, w, h));
      ASSERT_TRUE(outline && !outline->empty());
      for (Vec2 p : *outline) {
        const float d = shape_distance::distance(k.shader_id, {p.x, p.y}, {w / 2, h / 2});
        EXPECT_LT(std::abs(d), 1.0f) << "kind " << static_cast<int>(k.kind) << " " << w << "x" << h << " at " << p.x
                                     << "," << p.y;
      }
      // And the centre is inside both.
      EXPECT_LT(shape_distance::distance(k.shader_id, {0, 0}, {w / 2, h / 2}), 0.0f) << static_cast<int>(k.kind);
    }
  }
}

}  // namespace
}  // namespace varkel_plugin_line_element::contour
