// Shape outlines: insets by pattern and scale, each kind's construction, collapse, polygon
// offsets with their miter limit, and the cloud contour.
#include <varkel_plugin_shape/outline.hpp>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace varkel_plugin_shape::outline {
namespace {

using varkel_plugin_shape_element::components::ShapeKind;

// Pins down the coordinates that generate_stroke_data and its helpers produce for shapes centred
// on the origin. An outline is a list of points whose last repeats the first, with optional curve
// handles for each point, given relative to it, and a flag for rounded joints. Tests that want the
// bare contour ask for a wavy stroke, which is not moved in; the others show the inset of half the
// stroke width. Polygon offsets and the cylinder's front arc are also tried on their own.
std::vector<Vec2> pts(std::initializer_list<Vec2> list) { return list; }

// The count is asserted first because the loop indexes both lists. A failed assertion leaves this
// helper only, so the calling test goes on.
void expect_points(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected, float tolerance = 1e-3f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "point " << i;
  }
}

// The last argument is the kind's own parameter: the corner radius of a rounded rectangle or the
// fold of a document.
Geometry box(ShapeKind kind, float w, float h, float c = 0.0f) { return Geometry::sized(kind, w, h, c); }

TEST(ShapeOutline, RectInsetFollowsPatternAndScale) {
  const Geometry rect = box(ShapeKind::Rect, 100, 100);
  // A width of 4 moves each edge in by 2, from 50 to 48.
  expect_points(generate_stroke_data(rect, LineElementPattern::Solid, 4, 1, 1).points,
                pts({{-48, -48}, {48, -48}, {48, 48}, {-48, 48}, {-48, -48}}));
  expect_points(generate_stroke_data(rect, LineElementPattern::Wavy, 4, 1, 1).points,
                pts({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}, {-50, -50}}));
  // A dashed stroke is inset in local units: half its width over the scale of each axis.
  expect_points(generate_stroke_data(rect, LineElementPattern::Dashed, 4, 2, 1).points,
                pts({{-49, -48}, {49, -48}, {49, 48}, {-49, 48}, {-49, -48}}));
  // The solid pattern gets no inset from this function, although its outline above is moved in by
  // 2. For the others the sign of the scale is dropped: half of 4 is 2, which gives 2 / 2 = 1
  // across and 2 / 0.5 = 4 down.
  EXPECT_EQ(stroke_inset_vec(LineElementPattern::Solid, 4, 1, 1), (Vec2{0, 0}));
  EXPECT_EQ(stroke_inset_vec(LineElementPattern::Dotted, 4, -2, 0.5f), (Vec2{1, 4}));
  // A zero scale counts as 0.001: the inset swallows the box.
  const StrokeData flat = generate_stroke_data(rect, LineElementPattern::Dashed, 4, 0, 1);
  EXPECT_TRUE(flat.points.empty());
}

TEST(ShapeOutline, CollapsedOutlinesKeepTheirJointKind) {
  struct Case {
    Geometry geometry;
    bool rounded;
  };
  // With an inset of 2 on each side nothing is left of a box 4 wide or a circle of radius 2. The
  // document is empty even at 80 by 100. A collapsed rounded rectangle reports plain joints,
  // though a drawn one reports rounded joints.
  for (const Case& c : {Case{box(ShapeKind::Rect, 4, 100), false}, Case{box(ShapeKind::RoundedRect, 4, 100, 10), false},
                        Case{Geometry::circle(2), true}, Case{box(ShapeKind::Document, 80, 100, 16), false},
                        Case{box(ShapeKind::Star, 0, 100), false}, Case{box(ShapeKind::SpeechBubble, 4, 100), true},
                        Case{box(ShapeKind::Db, 2, 100), true}}) {
    SCOPED_TRACE(static_cast<int>(c.geometry.kind));
    const StrokeData data = generate_stroke_data(c.geometry, LineElementPattern::Solid, 4, 1, 1);
    EXPECT_TRUE(data.points.empty());
    EXPECT_FALSE(data.handles.has_value());
    EXPECT_EQ(data.rounded, c.rounded);
  }
}

TEST(ShapeOutline, RoundedRectRadiusIsBoundByTheBox) {
  // The requested radius of 50 is cut to 20. Each corner contributes two points, where its arc
  // begins and ends, and the closing point makes nine.
  const StrokeData wide = generate_stroke_data(box(ShapeKind::RoundedRect, 100, 40, 50), LineElementPattern::Wavy, 2, 1, 1);
  ASSERT_EQ(wide.points.size(), 9u);
  EXPECT_TRUE(wide.rounded);
  EXPECT_FLOAT_EQ(wide.points[0].x, -30.0f);  // r = 20, half the height
  EXPECT_FLOAT_EQ(wide.points[2].y, -0.0f);
  EXPECT_FLOAT_EQ(wide.handles->at(0).in_handle->x, -kBezierCircle * 20.0f);
  // A radius of zero keeps the nine points; the two of each corner then coincide.
  const StrokeData square = generate_stroke_data(box(ShapeKind::RoundedRect, 100, 40, 0), LineElementPattern::Wavy, 2, 1, 1);
  ASSERT_EQ(square.points.size(), 9u);
  EXPECT_EQ(square.points[0], (Vec2{-50, -20}));
  EXPECT_EQ(square.points[1], (Vec2{50, -20}));
}

TEST(ShapeOutline, ArrowsMirrorEachOther) {
  const std::vector<Vec2> right{{-100, -20}, {52.5f, -20}, {52.5f, -50}, {100, 0},
                                {52.5f, 50}, {52.5f, 20}, {-100, 20}, {-100, -20}};
  expect_points(generate_stroke_data(box(ShapeKind::ArrowRight, 200, 100), LineElementPattern::Wavy, 2, 1, 1).points, right);
  std::vector<Vec2> left = right;
  // Negating x keeps the order of the points, so the left arrow winds the opposite way from the
  // right one.
  for (Vec2& p : left) p.x = -p.x;
  expect_points(generate_stroke_data(box(ShapeKind::ArrowLeft, 200, 100), LineElementPattern::Wavy, 2, 1, 1).points, left);
}

TEST(ShapeOutline, SpeechBubbleBodyAndTail) {
  const StrokeData data = generate_stroke_data(box(ShapeKind::SpeechBubble, 100, 100), LineElementPattern::Wavy, 2, 1, 1);
  ASSERT_EQ(data.points.size(), 12u);
  ASSERT_EQ(data.handles->size(), 12u);
  EXPECT_FLOAT_EQ(data.points[0].y, -50.0f);
  EXPECT_NEAR(data.points[0].x, -50.0f + 7.2f, 1e-4f);
  // The body ends at 30 and the tail takes up the remaining 20, with its tip at the bottom of the
  // box.
  EXPECT_FLOAT_EQ(data.points[4].y, 30.0f);
  expect_points({data.points[5], data.points[6], data.points[7]}, pts({{-8.5f, 30}, {-25, 50}, {-25, 30}}));
  // The tip has an entry in the handle list but no handles in it, so it stays sharp while the list
  // still matches the points one to one.
  EXPECT_EQ(data.handles->at(6), VertexHandles{});
  EXPECT_EQ(data.points.front(), data.points.back());
}

TEST(ShapeOutline, DatabaseSilhouette) {
  const StrokeData data = generate_stroke_data(box(ShapeKind::Db, 100, 100), LineElementPattern::Solid, 2, 1, 1);
  // The inset of 1 leaves half sizes of 49. The caps are 0.3 × 49 = 14.7 high, so the sides run
  // between 49 − 14.7 = 34.3 above and below the centre.
  expect_points(data.points, pts({{-49, -34.3f}, {0, -49}, {49, -34.3f}, {49, 34.3f}, {0, 49}, {-49, 34.3f}, {-49, -34.3f}}));
  EXPECT_TRUE(data.rounded);
  EXPECT_NEAR(db_cap_h(49, 49), 14.7f, 1e-5f);
  EXPECT_FLOAT_EQ(db_cap_h(100, 10), 4.5f);  // at most 45 % of the half height
  // The height never reaches zero, even for an empty box.
  EXPECT_FLOAT_EQ(db_cap_h(0, 0), 0.0001f);
}

TEST(ShapeOutline, PolygonOffsetsAndMiters) {
  // No offset: the three vertices, closed.
  expect_points(generate_stroke_data(box(ShapeKind::Triangle, 100, 100), LineElementPattern::Wavy, 2, 1, 1).points,
                pts({{0, -50}, {50, 50}, {-50, 50}, {0, -50}}));
  // A square of side 100 moved in by 2 on every edge, whichever way it winds.
  const std::vector<Vec2> square{{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
  // A negative distance moves edges inwards and a positive one outwards.
  expect_points(offset_closed_polygon(square, -2), pts({{-48, -48}, {48, -48}, {48, 48}, {-48, 48}, {-48, -48}}));
  const std::vector<Vec2> reversed{{-50, 50}, {50, 50}, {50, -50}, {-50, -50}};
  expect_points(offset_closed_polygon(reversed, -2), pts({{-48, 48}, {48, 48}, {48, -48}, {-48, -48}, {-48, 48}}));
  // A vertex in the middle of a straight edge moves along the common normal.
  const std::vector<Vec2> straight{{-50, -50}, {0, -50}, {50, -50}, {50, 50}, {-50, 50}};
  EXPECT_EQ(offset_closed_polygon(straight, -2)[1], (Vec2{0, -48}));
  // A needle: the tip's miter would reach far beyond 4 × 2, so it stops there.
  const std::vector<Vec2> needle{{0, 0}, {100, 1}, {0, 2}};
  const Vec2 tip = offset_closed_polygon(needle, 2)[1];
  EXPECT_NEAR(std::hypot(tip.x - 100, tip.y - 1), 8.0f, 1e-3f);
  EXPECT_GT(tip.x, 100.0f);
  // Two identical vertices in a row both stay put.
  const std::vector<Vec2> repeated{{-50, -50}, {50, -50}, {50, -50}, {50, 50}, {-50, 50}};
  const auto moved = offset_closed_polygon(repeated, -2);
  EXPECT_EQ(moved[1], (Vec2{50, -50}));
  EXPECT_EQ(moved[2], (Vec2{50, -50}));
  // Too few points or no offset: unmoved, closed once.
  expect_points(offset_closed_polygon(pts({{0, 0}, {1, 0}}), 5), pts({{0, 0}, {1, 0}, {0, 0}}));
  // This list already ends on its first point, so no second closing point is added.
  expect_points(offset_closed_polygon(pts({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), 0), pts({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
}

TEST(ShapeOutline, CloudContour) {
  const StrokeData data = generate_stroke_data(box(ShapeKind::Cloud, 200, 100), LineElementPattern::Wavy, 2, 1, 1);
  ASSERT_EQ(data.points.size(), 15u);
  ASSERT_EQ(data.handles->size(), 15u);
  EXPECT_TRUE(data.rounded);
  EXPECT_NEAR(data.points.front().x, -18.91f, 0.01f);
  EXPECT_NEAR(data.points.front().y, -32.34f, 0.01f);
  EXPECT_EQ(data.points.front(), data.points.back());
  for (const VertexHandles& h : *data.handles) {
    EXPECT_TRUE(h.in_handle.has_value());
    EXPECT_TRUE(h.out_handle.has_value());
  }
  // Inside an arc the curve is smooth (opposite handles); at a valley two circles meet in a
  // corner.
  const VertexHandles& inside = data.handles->at(1);
  EXPECT_NEAR(inside.in_handle->x, -inside.out_handle->x, 1e-5f);
  EXPECT_NEAR(inside.in_handle->y, -inside.out_handle->y, 1e-5f);
  // The contour starts at a valley. Opposite handles would cancel out, so a clearly nonzero sum
  // proves the corner.
  const VertexHandles& valley = data.handles->front();
  EXPECT_GT(std::fabs(valley.in_handle->x + valley.out_handle->x), 0.1f);
}

// The line renderer curves a segment only when both of its handles are there; a shape
// outline never leaves one of the pair out.
TEST(ShapeOutline, EveryCurvedSegmentHasBothHandles) {
  const std::vector<Geometry> all{Geometry::circle(50), box(ShapeKind::Rect, 100, 80), box(ShapeKind::RoundedRect, 100, 80, 10),
                                  Geometry::ellipse(50, 30), box(ShapeKind::Document, 80, 100, 16),
                                  box(ShapeKind::Triangle, 100, 80), box(ShapeKind::Diamond, 100, 80),
                                  box(ShapeKind::Pentagon, 100, 80), box(ShapeKind::Hexagon, 100, 80),
                                  box(ShapeKind::Star, 100, 80), box(ShapeKind::Octagon, 100, 80),
                                  box(ShapeKind::ArrowRight, 140, 80), box(ShapeKind::ArrowLeft, 140, 80),
                                  box(ShapeKind::ArrowBoth, 160, 80), box(ShapeKind::SpeechBubble, 160, 120),
                                  box(ShapeKind::Cloud, 120, 80), box(ShapeKind::Db, 120, 80), box(ShapeKind::Cross, 100, 100)};
  for (const Geometry& g : all) {
    SCOPED_TRACE(static_cast<int>(g.kind));
    const StrokeData data = generate_stroke_data(g, LineElementPattern::Solid, 2, 1, 1);
    // A document yields no points, so it has to be passed over before the count is checked.
    if (g.kind == ShapeKind::Document) continue;
    ASSERT_GE(data.points.size(), 4u);
    EXPECT_EQ(data.points.front(), data.points.back());
    // Outlines made of straight edges carry no handle list at all.
    if (!data.handles) continue;
    ASSERT_EQ(data.handles->size(), data.points.size());
    // Segment i is shaped by the outgoing handle of point i and the incoming handle of the next.
    // The closing point repeats the first, so this covers the last edge too.
    for (std::size_t i = 0; i + 1 < data.points.size(); ++i) {
      EXPECT_EQ((*data.handles)[i].out_handle.has_value(), (*data.handles)[i + 1].in_handle.has_value()) << i;
    }
  }
}

TEST(ShapeOutline, FrontArcAndShift) {
  // The shift lowers the points by 3. The handles are relative to their points and stay as they
  // were.
  const StrokeData arc = offset_stroke_data(generate_ellipse_front_arc(10, 4), -3);
  expect_points(arc.points, pts({{-10, -3}, {0, 1}, {10, -3}}));
  EXPECT_TRUE(arc.rounded);
  EXPECT_EQ(arc.handles->at(1).out_handle, (Vec2{kBezierCircle * 10, 0}));
}

}  // namespace
}  // namespace varkel_plugin_shape::outline
