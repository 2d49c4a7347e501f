/*
 * Turns a shape's geometry into the centreline of its stroke, pulled inwards so that the painted
 * line stays within the shape. The stroke pattern, thickness and scale first become an inset per
 * axis, then generate_stroke_data_inner picks a builder by shape kind. Straight-sided polygons are
 * listed as vertices and moved inwards by offset_closed_polygon, while curved shapes place points
 * with Bezier handles at an already reduced size. Coordinates are centred on the origin with y
 * growing downwards, and closed outlines repeat their first point at the end. An outline without
 * points means there is nothing to draw, and regenerate_stroke then leaves the old stroke alone.
 */
#include <varkel_plugin_shape/outline.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

#include <varkel_plugin_shape_element/cloud.hpp>

namespace varkel_plugin_shape::outline {
namespace {

using varkel_plugin_shape_element::components::ShapeKind;

constexpr float kPi = std::numbers::pi_v<float>;

// min and max that give the other operand when one is NaN.
float lo(float a, float b) { return std::fmin(a, b); }
float hi(float a, float b) { return std::fmax(a, b); }

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A zero-length vector gives the zero vector instead of a division by zero; offset_closed_polygon
// relies on this to recognise coinciding vertices.
Vec2 unit(Vec2 a) {
  const float len = length(a);
  return len > 0.0f ? a * (1.0f / len) : Vec2{};
}

// Callers test for empty points, so this result makes them keep the stroke they already have.
StrokeData empty_outline(bool rounded) { return {{}, std::nullopt, rounded}; }

// Points and handles kept in step: every point goes in with its handle entry.
struct CurvedOutline {
  // The handle list has to exist from the start, because add dereferences the optional without
  // checking it.
  StrokeData data{{}, HandleList{}, true};
  void add(Vec2 point, std::optional<Vec2> in = std::nullopt, std::optional<Vec2> out = std::nullopt) {
    data.points.push_back(point);
    data.handles->push_back(VertexHandles{in, out});
  }
};

// A polygon gets one inset for all its edges, the larger of the two axes. The sign is negative
// because offset_closed_polygon grows the shape for positive offsets. Handles are absent, so the
// sides are straight.
StrokeData polygon_outline(std::span<const Vec2> vertices, float ix, float iy) {
  return {offset_closed_polygon(vertices, -hi(ix, iy)), std::nullopt, false};
}

StrokeData rect_outline(float w, float h, float ix, float iy) {
  // The inset comes off both sides: a width of 100 with ix 2 leaves a half width of 48. An inset
  // wider than the shape, or a NaN size, ends at 0 and so gives the empty outline.
  const float half_w = hi(w - 2.0f * ix, 0.0f) / 2.0f;
  const float half_h = hi(h - 2.0f * iy, 0.0f) / 2.0f;
  if (half_w <= 0.0f || half_h <= 0.0f) return empty_outline(false);
  return {{{-half_w, -half_h}, {half_w, -half_h}, {half_w, half_h}, {-half_w, half_h}, {-half_w, -half_h}},
          std::nullopt,
          false};
}

StrokeData rounded_rect_outline(float w, float h, float corner, float ix, float iy) {
  const float hw = hi(w - 2.0f * ix, 0.0f) / 2.0f;
  const float hh = hi(h - 2.0f * iy, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f) return empty_outline(false);
  // The corner radius shrinks with the inset, so the centreline's corner stays concentric with the
  // shape's. For 100 by 60, corner 10 and insets of 2, hw is 48, hh is 28 and r is 8. Capping r at
  // hw and hh keeps opposite corners from overlapping.
  const float r = lo(hh, lo(hw, hi(corner - lo(ix, iy), 0.0f)));
  const float q = kBezierCircle * r;
  CurvedOutline out;
  // Each corner is a pair of points whose handles face each other along the arc; the straight
  // sides have no handles at either end. The first point's incoming handle repeats that of the
  // closing point.
  out.add({r - hw, -hh}, Vec2{-q, 0.0f});
  out.add({hw - r, -hh}, std::nullopt, Vec2{q, 0.0f});
  out.add({hw, r - hh}, Vec2{0.0f, -q});
  out.add({hw, hh - r}, std::nullopt, Vec2{0.0f, q});
  out.add({hw - r, hh}, Vec2{q, 0.0f});
  out.add({r - hw, hh}, std::nullopt, Vec2{-q, 0.0f});
  out.add({-hw, hh - r}, Vec2{0.0f, q});
  out.add({-hw, r - hh}, std::nullopt, Vec2{0.0f, -q});
  out.add({r - hw, -hh}, Vec2{-q, 0.0f});
  // The move is needed: a member of a local is not moved implicitly on return, so without it both
  // lists would be copied.
  return std::move(out.data);
}

StrokeData star_outline(float w, float h, float ix, float iy) {
  const float hw = hi(w, 0.0f) / 2.0f;
  const float hh = hi(h, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f) return empty_outline(false);
  const float r = lo(hw, hh);
  std::array<Vec2, 10> vertices{};
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const float theta = static_cast<float>(i) * kPi / 5.0f - kPi / 2.0f;
    // Even vertices are tips and odd ones notches. The star is built on a circle of radius r and
    // then stretched per axis: at 200 by 100, r is 50, x is doubled and y kept. The top tip
    // touches the box at y = -50, while the side tips reach only about 95 of the 100 available.
    const float radius = i % 2 == 0 ? r : 0.382f * r;
    vertices[i] = {std::cos(theta) * radius * hw / r, std::sin(theta) * radius * hh / r};
  }
  return polygon_outline(vertices, ix, iy);
}

StrokeData double_arrow_outline(float w, float h, float ix, float iy) {
  const float big_w = hi(w, 0.0f);
  const float big_h = hi(h, 0.0f);
  if (big_w <= 0.0f || big_h <= 0.0f) return empty_outline(false);
  const float hw = big_w / 2.0f, hh = big_h / 2.0f, s = 0.4f * hh;
  // The head length follows the height until the width becomes too short for it. At 200 by 100 it
  // is the smaller of 45 and 47.5, so the shaft runs from -55 to 55 with a half thickness of 20.
  // As a head takes at most 45 % of the half width, the two can't meet.
  const float head = lo(0.45f * hw, 0.95f * hh);
  const float xr = hw - head, xl = head - hw;
  const std::array<Vec2, 10> vertices{{{-hw, 0.0f}, {xl, -hh}, {xl, -s}, {xr, -s}, {xr, -hh},
                                       {hw, 0.0f}, {xr, hh}, {xr, s}, {xl, s}, {xl, hh}}};
  return polygon_outline(vertices, ix, iy);
}

StrokeData cross_outline(float w, float h, float ix, float iy) {
  const float hw = hi(w, 0.0f) / 2.0f;
  const float hh = hi(h, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f) return empty_outline(false);
  // Both bars get the same thickness, taken from the shorter side: at 200 by 100, a is 20 and each
  // bar is 40 thick.
  const float a = 0.4f * lo(hw, hh);
  const std::array<Vec2, 12> vertices{{{-a, -hh}, {a, -hh}, {a, -a}, {hw, -a}, {hw, a}, {a, a},
                                       {a, hh}, {-a, hh}, {-a, a}, {-hw, a}, {-hw, -a}, {-a, -a}}};
  return polygon_outline(vertices, ix, iy);
}

StrokeData db_outline(float w, float h, float ix, float iy) {
  const float hw = hi(w, 0.0f) / 2.0f;
  const float hh = hi(h, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f) return empty_outline(true);
  const float e = hi(hi(ix, iy), 0.0f);
  const float w2 = hi(hw - e, 0.0f);
  const float h2 = hi(hh - e, 0.0f);
  if (w2 <= 0.0f || h2 <= 0.0f) return empty_outline(true);
  // The cap height comes from the inset size, not from the full shape. With half sizes of 100 and
  // 50 left, c is 22.5, so the straight sides run from y = -27.5 to 27.5 and half ellipses close
  // the top and bottom.
  const float c = db_cap_h(w2, h2);
  const float kc = kBezierCircle * c, kw = kBezierCircle * w2;
  CurvedOutline out;
  out.add({-w2, c - h2}, std::nullopt, Vec2{0.0f, -kc});
  out.add({0.0f, -h2}, Vec2{-kw, 0.0f}, Vec2{kw, 0.0f});
  out.add({w2, c - h2}, Vec2{0.0f, -kc});
  out.add({w2, h2 - c}, std::nullopt, Vec2{0.0f, kc});
  out.add({0.0f, h2}, Vec2{kw, 0.0f}, Vec2{-kw, 0.0f});
  out.add({-w2, h2 - c}, Vec2{0.0f, kc});
  out.add({-w2, c - h2}, std::nullopt, Vec2{0.0f, -kc});
  return std::move(out.data);
}

StrokeData cloud_outline(float w, float h, float ix, float iy) {
  if (w / 2.0f <= 0.0f || h / 2.0f <= 0.0f) return empty_outline(true);
  const float inset = hi(hi(ix, iy), 0.0f);
  // The contour is defined for a unit cloud and scaled by the half sizes, so the inset makes the
  // whole cloud smaller instead of moving each arc inwards by a fixed distance.
  auto [points, handles] = cloud_contour_points(hi(w / 2.0f - inset, 0.0f), hi(h / 2.0f - inset, 0.0f));
  return {std::move(points), std::move(handles), true};
}

using varkel_plugin_shape_element::cloud::CloudCircle;
using varkel_plugin_shape_element::cloud::kCloudCircles;
using varkel_plugin_shape_element::cloud::kCloudRing;

// The intersection of two neighbouring circles that lies on the outside.
Vec2 cloud_valley(const CloudCircle& first, const CloudCircle& second) {
  const Vec2 c1{first.x, first.y};
  const Vec2 delta = Vec2{second.x, second.y} - c1;
  const float d = length(delta);
  // Distance from the first centre, along the line between centres, to the chord through both
  // intersections. Two circles of radius 5 with centres 6 apart give along 3 and across 4. The
  // centres must differ, since d is a divisor.
  const float along = (d * d + first.r * first.r - second.r * second.r) / (2.0f * d);
  // The clamp keeps rounding, or circles that don't touch, from asking for the root of a negative
  // number.
  const float across = std::sqrt(hi(first.r * first.r - along * along, 0.0f));
  const Vec2 middle = c1 + delta * (along / d);
  const Vec2 side = Vec2{-delta.y, delta.x} * (across / d);
  const Vec2 plus = middle + side;
  const Vec2 minus = middle - side;
  return length(plus) > length(minus) ? plus : minus;
}

}  // namespace

// Dividing by the scale makes the inset half the thickness once the shape has been scaled:
// thickness 4 at scale 2 gives 1. Mirroring doesn't matter, as the sign is dropped, and the floor
// of 0.001 keeps a zero scale from dividing by zero. Patterns other than dashed and dotted get no
// inset here.
Vec2 stroke_inset_vec(LineElementPattern pattern, float thickness, float scale_x, float scale_y) {
  if (pattern != LineElementPattern::Dashed && pattern != LineElementPattern::Dotted) return {};
  return {thickness * 0.5f / hi(std::fabs(scale_x), 0.001f), thickness * 0.5f / hi(std::fabs(scale_y), 0.001f)};
}

StrokeData generate_stroke_data(const Geometry& geometry, LineElementPattern pattern, float thickness, float scale_x,
                                float scale_y) {
  // A solid stroke is inset in the shape's own units, whatever the scale. At thickness 4 and scale
  // (2, 1) a solid stroke gets (2, 2), a dashed one (1, 2).
  const Vec2 inset = pattern == LineElementPattern::Solid ? Vec2{thickness * 0.5f, thickness * 0.5f}
                                                          : stroke_inset_vec(pattern, thickness, scale_x, scale_y);
  return generate_stroke_data_inner(geometry, inset.x, inset.y);
}

bool regenerate_stroke(varkel_plugin_line_element::components::PolylineGeometry& stroke, const Geometry& geometry,
                       float scale_x, float scale_y) {
  StrokeData data = generate_stroke_data(geometry, stroke.pattern, stroke.thickness, scale_x, scale_y);
  // The check comes before any write, so on false the stroke still has its old points, handles and
  // joints. Thickness and pattern are only read.
  if (data.points.empty()) return false;
  stroke.points = std::move(data.points);
  stroke.handles = std::move(data.handles);
  stroke.joint_rounded = data.rounded;
  return true;
}

// The meaning of the geometry's numbers depends on the kind: a and b are radii for circles and
// ellipses but full width and height for the other outlines, and c is the corner radius of a
// rounded rectangle.
StrokeData generate_stroke_data_inner(const Geometry& geometry, float ix, float iy) {
  const float w = geometry.a, h = geometry.b;
  const float near = lo(ix, iy);
  switch (geometry.kind) {
    case ShapeKind::Circle: {
      const float r = hi(geometry.a - near, 0.0f);
      return r <= 0.0f ? empty_outline(true) : generate_ellipse_stroke(r, r);
    }
    case ShapeKind::Ellipse: {
      const float rx = hi(geometry.a - ix, 0.0f), ry = hi(geometry.b - iy, 0.0f);
      return rx <= 0.0f || ry <= 0.0f ? empty_outline(true) : generate_ellipse_stroke(rx, ry);
    }
    case ShapeKind::Rect: return rect_outline(w, h, ix, iy);
    case ShapeKind::RoundedRect: return rounded_rect_outline(w, h, geometry.c, ix, iy);
    case ShapeKind::Document: return empty_outline(false);
    case ShapeKind::Triangle: {
      const std::array<Vec2, 3> vertices{{{0.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}, {-w / 2.0f, h / 2.0f}}};
      return polygon_outline(vertices, ix, iy);
    }
    case ShapeKind::Diamond: {
      const std::array<Vec2, 4> vertices{{{0.0f, -h / 2.0f}, {w / 2.0f, 0.0f}, {0.0f, h / 2.0f}, {-w / 2.0f, 0.0f}}};
      return polygon_outline(vertices, ix, iy);
    }
    case ShapeKind::Pentagon: return generate_regular_polygon_stroke(5, w, h, -kPi / 2.0f, ix, iy);
    case ShapeKind::Hexagon: return generate_regular_polygon_stroke(6, w, h, 0.0f, ix, iy);
    // The start angle is an eighth of pi, half of one 45 degree step, which puts flat edges at the
    // top, bottom and sides instead of corners.
    case ShapeKind::Octagon: return generate_regular_polygon_stroke(8, w, h, 0.3926991f, ix, iy);
    case ShapeKind::Star: return star_outline(w, h, ix, iy);
    case ShapeKind::ArrowRight: return generate_arrow_stroke(true, w, h, ix, iy);
    case ShapeKind::ArrowLeft: return generate_arrow_stroke(false, w, h, ix, iy);
    case ShapeKind::ArrowBoth: return double_arrow_outline(w, h, ix, iy);
    case ShapeKind::SpeechBubble: return generate_speech_bubble_stroke(w, h, ix, iy);
    case ShapeKind::Cloud: return cloud_outline(w, h, ix, iy);
    case ShapeKind::Db: return db_outline(w, h, ix, iy);
    case ShapeKind::Cross: return cross_outline(w, h, ix, iy);
  }
  return empty_outline(false);
}

// Four quarter arcs starting at the right. The closing point carries both handles again, so the
// curve is smooth across the seam. The radii are used as given; the callers here have already
// excluded values of zero or less.
StrokeData generate_ellipse_stroke(float rx, float ry) {
  const float qx = kBezierCircle * rx, qy = kBezierCircle * ry;
  CurvedOutline out;
  out.add({rx, 0.0f}, Vec2{0.0f, -qy}, Vec2{0.0f, qy});
  out.add({0.0f, ry}, Vec2{qx, 0.0f}, Vec2{-qx, 0.0f});
  out.add({-rx, 0.0f}, Vec2{0.0f, qy}, Vec2{0.0f, -qy});
  out.add({0.0f, -ry}, Vec2{-qx, 0.0f}, Vec2{qx, 0.0f});
  out.add({rx, 0.0f}, Vec2{0.0f, -qy}, Vec2{0.0f, qy});
  return std::move(out.data);
}

StrokeData generate_regular_polygon_stroke(unsigned sides, float width, float height, float start_angle, float ix,
                                           float iy) {
  const float hw = hi(width, 0.0f) / 2.0f;
  const float hh = hi(height, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f || sides == 0) return empty_outline(false);
  const float r = lo(hw, hh);
  std::vector<Vec2> vertices;
  vertices.reserve(sides);
  for (unsigned i = 0; i < sides; ++i) {
    const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides) + start_angle;
    // The corners lie on a circle of radius r that is stretched to the box, so an uneven box gives
    // an uneven polygon: for 200 by 100, x is scaled by 2 and y by 1.
    vertices.push_back({r * std::cos(theta) * (hw / r), r * std::sin(theta) * (hh / r)});
  }
  return polygon_outline(vertices, ix, iy);
}

StrokeData generate_arrow_stroke(bool points_right, float width, float height, float ix, float iy) {
  const float big_w = hi(width, 0.0f);
  const float big_h = hi(height, 0.0f);
  if (big_w <= 0.0f || big_h <= 0.0f) return empty_outline(false);
  const float hw = big_w / 2.0f, hh = big_h / 2.0f, s = 0.4f * hh;
  // The x where the head begins. At 200 by 100 the head is the smaller of 70 and 47.5 long, so
  // base is 52.5.
  const float base = hw - lo(0.7f * hw, 0.95f * hh);
  std::array<Vec2, 7> vertices{{{-hw, -s}, {base, -s}, {base, -hh}, {hw, 0.0f}, {base, hh}, {base, s}, {-hw, s}}};
  // Mirroring x reverses the winding. That does no harm, because offset_closed_polygon works out
  // the direction from the signed area.
  if (!points_right) {
    for (Vec2& v : vertices) v.x = -v.x;
  }
  return polygon_outline(vertices, ix, iy);
}

StrokeData generate_speech_bubble_stroke(float width, float height, float ix, float iy) {
  const float hw = hi(width, 0.0f) / 2.0f;
  const float hh = hi(height, 0.0f) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f) return empty_outline(true);
  const float left = ix - hw, right = hw - ix;
  if (left >= right) return empty_outline(true);
  const float top = iy - hh;
  // The body takes the upper 80 % of the height and the tail the rest: for a height of 100 without
  // inset, the body runs from -50 to 30 and the tail ends at 50.
  const float bottom = hh - 0.4f * hh - iy;
  if (top >= bottom) return empty_outline(true);
  // The radius is limited by half the body in each direction, then by a share of the shape's size
  // less the inset. At 200 by 100 without inset it is 0.18 * 40 = 7.2.
  const float r = lo(lo((bottom - top) / 2.0f, (right - left) / 2.0f), hi(0.18f * lo(hw, 0.8f * hh) - lo(ix, iy), 0.0f));
  const float q = kBezierCircle * r;
  CurvedOutline out;
  out.add({left + r, top}, Vec2{-q, 0.0f});
  out.add({right - r, top}, std::nullopt, Vec2{q, 0.0f});
  out.add({right, top + r}, Vec2{0.0f, -q});
  out.add({right, bottom - r}, std::nullopt, Vec2{0.0f, q});
  out.add({right - r, bottom}, Vec2{q, 0.0f});
  // The tail hangs from the box's own width, not from the inset edge.
  out.add({-0.17f * hw, bottom});
  out.add({-0.5f * hw, hh - iy});
  out.add({-0.5f * hw, bottom});
  out.add({left + r, bottom}, std::nullopt, Vec2{-q, 0.0f});
  out.add({left, bottom - r}, Vec2{0.0f, q});
  out.add({left, top + r}, std::nullopt, Vec2{0.0f, -q});
  out.add({left + r, top}, Vec2{-q, 0.0f});
  return std::move(out.data);
}

// Walks the ring of circles and draws the outer arc of each between its two valleys, all in unit
// coordinates that are scaled on output. Neighbouring arcs share a valley, which is stored once:
// the earlier arc adds it with its incoming handle and the next one fills in the outgoing handle.
std::pair<std::vector<Vec2>, HandleList> cloud_contour_points(float half_width, float half_height) {
  constexpr std::size_t n_arcs = kCloudRing.size();
  std::array<Vec2, n_arcs> valleys{};
  for (std::size_t j = 0; j < n_arcs; ++j) {
    valleys[j] = cloud_valley(kCloudCircles[kCloudRing[j]], kCloudCircles[kCloudRing[(j + 1) % n_arcs]]);
  }
  std::vector<Vec2> points;
  HandleList handles;
  for (std::size_t m = 0; m < n_arcs; ++m) {
    const CloudCircle& circle = kCloudCircles[kCloudRing[m]];
    const Vec2 centre{circle.x, circle.y};
    // Valley m lies between circles m and m + 1, so this arc starts at the valley before it.
    // Adding n_arcs first keeps the unsigned index from going below zero at m = 0.
    const Vec2 from = valleys[(m + n_arcs - 1) % n_arcs] - centre;
    const Vec2 to = valleys[m] - centre;
    const float a0 = std::atan2(from.y, from.x);
    const float a1 = std::atan2(to.y, to.x);
    // The same two ends can be joined either way round. This sweep lies above 0 and up to a full
    // turn; the other is a full turn less.
    const float positive = a1 - a0 > 0.0f ? a1 - a0 : a1 - a0 + 2.0f * kPi;
    const float negative = positive - 2.0f * kPi;
    const auto midpoint_distance = [&](float sweep) {
      const float theta = a0 + sweep / 2.0f;
      return length(centre + Vec2{circle.r * std::cos(theta), circle.r * std::sin(theta)});
    };
    // The arc on the outside of the ring.
    const float sweep = midpoint_distance(negative) > midpoint_distance(positive) ? negative : positive;
    // No piece is longer than a quarter turn, where one Bezier segment still follows a circle
    // closely. A sweep of 200 degrees becomes 3 pieces of about 67; the minimum of 1 keeps a zero
    // sweep from dividing by zero.
    const int steps = std::max(static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2.0f))), 1);
    const float step = sweep / static_cast<float>(steps);
    // Handle length per unit of radius for an arc of this step, about 0.552 for a quarter turn. It
    // is negative for a negative step, which turns the handles to the direction of travel.
    const float kappa = 4.0f / 3.0f * std::tan(step / 4.0f);
    for (int j = 0; j <= steps; ++j) {
      const float theta = a0 + static_cast<float>(j) * step;
      const Vec2 point{(circle.x + circle.r * std::cos(theta)) * half_width,
                       (circle.y + circle.r * std::sin(theta)) * half_height};
      const Vec2 out{kappa * (-circle.r * std::sin(theta)) * half_width,
                     kappa * (circle.r * std::cos(theta)) * half_height};
      const Vec2 in{-out.x, -out.y};
      if (j == 0) {
        if (m == 0) {
          points.push_back(point);
          handles.push_back({std::nullopt, out});
        } else {
          handles.back().out_handle = out;  // the valley shared with the previous circle
        }
      } else if (j < steps) {
        points.push_back(point);
        handles.push_back({in, out});
      } else if (m + 1 < n_arcs) {
        points.push_back(point);
        handles.push_back({in, std::nullopt});
      } else {
        handles.front().in_handle = in;  // the last arc ends where the first began
      }
    }
  }
  // This has to wait until the last arc has set the first point's incoming handle, otherwise the
  // closing copy would lack it.
  points.push_back(points.front());
  handles.push_back(handles.front());
  return {std::move(points), std::move(handles)};
}

// Moves every edge sideways by offset, outwards when positive, and joins neighbouring edges where
// their shifted lines cross. The input should not repeat its first vertex, because coinciding
// neighbours are left unmoved; the result is closed here.
std::vector<Vec2> offset_closed_polygon(std::span<const Vec2> points, float offset) {
  const std::size_t n = points.size();
  if (n < 3 || std::fabs(offset) < 0.001f) {
    std::vector<Vec2> out(points.begin(), points.end());
    if (!out.empty() && !(out.front() == out.back())) out.push_back(out.front());
    return out;
  }
  float area = 0.0f;
  // Twice the signed area; only its sign matters, telling which side of an edge is outside for
  // either winding.
  for (std::size_t i = 1; i <= n; ++i) area += cross(points[i - 1], points[i % n]);
  const auto outward = [area](Vec2 d) { return area > 0.0f ? Vec2{d.y, -d.x} : Vec2{-d.y, d.x}; };
  // Sharp corners would shoot far away, so a corner may move at most four times the offset. That
  // takes effect where edges meet at less than about 29 degrees.
  const float limit = 4.0f * std::fabs(offset);
  std::vector<Vec2> out;
  out.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = points[i];
    const Vec2 d1 = unit(p - points[(i + n - 1) % n]);
    const Vec2 d2 = unit(points[(i + 1) % n] - p);
    if (d1.x * d1.x + d1.y * d1.y < 1e-6f || d2.x * d2.x + d2.y * d2.y < 1e-6f) {
      out.push_back(p);
      continue;
    }
    const Vec2 n1 = outward(d1), n2 = outward(d2);
    const float chi = cross(d1, d2);
    // Nearly parallel edges have no usable crossing, and chi would be a divisor close to zero. The
    // vertex moves along the shared normal instead.
    if (std::fabs(chi) < 0.00001f) {
      out.push_back(p + unit(n1 + n2) * offset);
      continue;
    }
    const Vec2 a1 = p + n1 * offset;
    const Vec2 a2 = p + n2 * offset;
    // For the corner (0, 0) of a square from (0, 0) to (10, 10) and offset -1, the shifted edges
    // pass through (1, 0) and (0, 1) and cross at (1, 1).
    const Vec2 corner = a1 + d1 * (cross(a2 - a1, d2) / chi);
    const float reach = length(corner - p);
    out.push_back(reach > 0.0f && reach > limit ? p + (corner - p) * (limit / reach) : corner);
  }
  out.push_back(out.front());
  return out;
}

// The flatter of two limits, so that caps suit both narrow and low cylinders: half sizes of 100
// and 50 give the smaller of 30 and 22.5. The floors keep the height above zero. The text layout
// uses the same rule.
float db_cap_h(float half_width, float half_height) {
  return lo(hi(0.3f * half_width, 0.0001f), hi(0.45f * half_height, 0.0001f));
}

// The lower half of an ellipse, from left to right. It stays open, without a closing point.
StrokeData generate_ellipse_front_arc(float rx, float ry) {
  CurvedOutline out;
  out.add({-rx, 0.0f}, std::nullopt, Vec2{0.0f, kBezierCircle * ry});
  out.add({0.0f, ry}, Vec2{-kBezierCircle * rx, 0.0f}, Vec2{kBezierCircle * rx, 0.0f});
  out.add({rx, 0.0f}, Vec2{0.0f, kBezierCircle * ry});
  return std::move(out.data);
}

StrokeData offset_stroke_data(StrokeData data, float dy) {
  // Handles are stored relative to their points, so moving the points is enough.
  for (Vec2& p : data.points) p.y += dy;
  return data;
}

}  // namespace varkel_plugin_shape::outline
