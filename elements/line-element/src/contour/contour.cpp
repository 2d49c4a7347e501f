/*
 * Builds polygon outlines of shapes centred on the origin and finds where a point or a ray meets
 * them. Circles and ellipses are solved by formula, while the other kinds, apart from the
 * rectangular ones, go through shape_outline, which rebuilds its points on each call. A contour
 * hit names a side of the bounding box and a fraction from 0 to 1 along it; shape_side_point goes
 * the other way, casting a ray from the centre through that box position. Rectangular kinds give
 * no value from the outline, nearest point and side point queries, so callers need their own
 * answer for them.
 */
#include <varkel_plugin_line_element/contour.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <varkel_plugin_shape_element/cloud.hpp>

namespace varkel_plugin_line_element::contour {
namespace {

using varkel_plugin_shape_element::components::ShapeKind;

constexpr float kPi = std::numbers::pi_v<float>;

// The smaller of two sizes, or `fallback` when either is NaN.
float min_or(float a, float b, float fallback) {
  // Without this check std::min would return its first argument whenever either is NaN, making the
  // result depend on argument order.
  if (std::isnan(a) || std::isnan(b)) return fallback;
  return std::min(a, b);
}

// These kinds are treated as plain rectangles: containment ignores rounded corners or a shaped
// edge.
bool is_box_kind(ShapeKind kind) {
  return kind == ShapeKind::Rect || kind == ShapeKind::RoundedRect || kind == ShapeKind::Document;
}
bool is_round_kind(ShapeKind kind) { return kind == ShapeKind::Circle || kind == ShapeKind::Ellipse; }

// Valid for round kinds only, where a and b are radii and a circle ignores b. For the other kinds
// a and b are full width and height.
Vec2 radii(const Geometry& g) { return g.kind == ShapeKind::Circle ? Vec2{g.a, g.a} : Vec2{g.a, g.b}; }

// Top is the +y side, matching side_t_for_bbox_projection. The zero vector after the switch makes
// ray_cast_polygon find nothing.
Vec2 outward(Side side) {
  switch (side) {
    case Side::Top: return {0.0f, 1.0f};
    case Side::Right: return {1.0f, 0.0f};
    case Side::Bottom: return {0.0f, -1.0f};
    case Side::Left: return {-1.0f, 0.0f};
  }
  return {};
}

// Takes half sizes, unlike the builders below. Ten points 36 degrees apart alternate between the
// outer radius and 0.382 of it, starting at -y. From 0.001 upwards r and m cancel, so the star
// stretches to both half sizes: hw 40 and hh 20 put the first point at (0,-20).
Outline star_points(float hw, float hh) {
  const float r = min_or(hw, hh, hw);
  const float m = std::max(r, 0.001f);
  Outline out;
  for (int i = 0; i < 10; ++i) {
    const float angle = static_cast<float>(i) * kPi / 5.0f - kPi / 2.0f;
    const float radius = i % 2 == 0 ? r : 0.382f * r;
    out.push_back({std::cos(angle) * radius * hw / m, std::sin(angle) * radius * hh / m});
  }
  return out;
}

Outline arrow_both_points(float width, float height) {
  const float w = std::max(width, 0.0f), h = std::max(height, 0.0f);
  // Written as negated comparisons so that NaN is rejected along with zero and negative sizes.
  if (!(w > 0.0f) || !(h > 0.0f)) return {};
  const float hw = w / 2.0f, hh = h / 2.0f;
  // For 200 by 40 the head is min(45, 19) = 19, so the shaft runs from -81 to 81. The 0.45 limit
  // keeps the two heads from meeting on narrow shapes.
  const float head = min_or(0.45f * hw, 0.95f * hh, 0.45f * hw);
  const float e = 0.4f * hh, xr = hw - head, xl = head - hw;
  return {{-hw, 0}, {xl, -hh}, {xl, -e}, {xr, -e}, {xr, -hh}, {hw, 0}, {xr, hh}, {xr, e}, {xl, e}, {xl, hh}};
}

Outline cross_points(float width, float height) {
  const float hw = std::max(width, 0.0f) / 2.0f, hh = std::max(height, 0.0f) / 2.0f;
  if (!(hw > 0.0f) || !(hh > 0.0f)) return {};
  // Both arms take their thickness from the smaller half size, so they stay equally thick: 100 by
  // 60 gives a = 12.
  const float a = 0.4f * min_or(hw, hh, hw);
  return {{-a, -hh}, {a, -hh}, {a, -a}, {hw, -a}, {hw, a}, {a, a},
          {a, hh},   {-a, hh}, {-a, a}, {-hw, a}, {-hw, -a}, {-a, -a}};
}

// Emits nine points with both end angles included, so consecutive arcs are joined by straight
// edges without extra points.
void add_arc(Outline& out, Vec2 centre, float r, float a0, float a1) {
  for (int i = 0; i <= 8; ++i) {
    const float angle = a0 + static_cast<float>(i) * (a1 - a0) / 8.0f;
    out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
  }
}

Outline speech_bubble_points(float width, float height) {
  const float hw = std::max(width, 0.0f) / 2.0f, hh = std::max(height, 0.0f) / 2.0f;
  if (!(hw > 0.0001f) || !(hh > 0.0001f)) return {};
  // The tail takes 0.4 of the half height on the +y side. For height 100 the body runs from -50 to
  // yb = 30, and its half height of 40 is what limits the corner radius.
  const float k = 0.4f * hh, yb = hh - k;
  const float r = 0.18f * min_or(hw, hh - k / 2.0f, hw);
  Outline out;
  // Corners follow increasing angle, with the tail inserted between the third and fourth. Changing
  // this order would make the outline cross itself.
  add_arc(out, {r - hw, r - hh}, r, kPi, 1.5f * kPi);
  add_arc(out, {hw - r, r - hh}, r, 1.5f * kPi, 2.0f * kPi);
  add_arc(out, {hw - r, yb - r}, r, 0.0f, 0.5f * kPi);
  out.push_back({-0.17f * hw, yb});
  out.push_back({-0.5f * hw, hh});
  out.push_back({-0.5f * hw, yb});
  add_arc(out, {r - hw, yb - r}, r, 0.5f * kPi, kPi);
  // Repeats the first point to close the ring. Consumers also wrap from last to first, so they
  // must tolerate the resulting edge of zero length.
  out.push_back(out.front());
  return out;
}

Outline db_points(float width, float height) {
  const float hw = std::max(width, 0.0f) / 2.0f, hh = std::max(height, 0.0f) / 2.0f;
  if (!(hw > 0.0001f) || !(hh > 0.0001f)) return {};
  // The cap height is 0.3 of the half width but at most 0.45 of the half height, so the two caps
  // cannot overlap: 100 by 100 gives min(15, 22.5) = 15. The inner max keeps the upper clamp bound
  // from falling below the lower one.
  const float ry = std::clamp(0.3f * hw, 0.0001f, std::max(0.45f * hh, 0.0001f));
  Outline out;
  for (int i = 0; i <= 24; ++i) {
    // From pi to 2 pi the sine is negative, so this cap bulges towards -y and reaches exactly -hh;
    // the second loop mirrors it to +hh.
    const float theta = kPi + static_cast<float>(i) * kPi / 24.0f;
    out.push_back({std::cos(theta) * hw, std::sin(theta) * ry + (ry - hh)});
  }
  out.push_back({hw, hh - ry});
  for (int i = 0; i <= 24; ++i) {
    const float theta = static_cast<float>(i) * kPi / 24.0f;
    out.push_back({std::cos(theta) * hw, std::sin(theta) * ry + (hh - ry)});
  }
  out.push_back({-hw, ry - hh});
  out.push_back(out.front());
  return out;
}

using varkel_plugin_shape_element::cloud::CloudCircle;
using varkel_plugin_shape_element::cloud::kCloudCircles;
using varkel_plugin_shape_element::cloud::kCloudRing;

float length_sq(Vec2 v) { return v.x * v.x + v.y * v.y; }

// Traces the outer rim of a ring of overlapping circles. The first pass finds where each circle
// crosses the next, the second joins those crossings with arcs.
Outline cloud_points(float width, float height) {
  const float hw = width / 2.0f, hh = height / 2.0f;
  if (!(hw > 0.0001f) || !(hh > 0.0001f)) return {};
  // The size must be at least that of kCloudRing, because k indexes it unchecked.
  std::array<Vec2, 6> junctions{};
  for (std::size_t k = 0; k < kCloudRing.size(); ++k) {
    const CloudCircle& a = kCloudCircles[kCloudRing[k]];
    const CloudCircle& b = kCloudCircles[kCloudRing[(k + 1) % kCloudRing.size()]];
    const Vec2 ab{b.x - a.x, b.y - a.y};
    const float d = std::sqrt(length_sq(ab));
    if (d <= 0.0001f) return {};
    // Distance from the centre of a to the line through both crossings. Radii 5 and 5 at distance
    // 6 give along = 3 and h = 4. If the circles do not meet, h is held at 0 and both crossings
    // fall on one point.
    const float along = (a.r * a.r - b.r * b.r + d * d) / (2.0f * d);
    const float h = std::sqrt(std::max(a.r * a.r - along * along, 0.0f));
    const Vec2 p{a.x + along * ab.x / d, a.y + along * ab.y / d};
    const Vec2 q1{p.x + h * -ab.y / d, p.y + h * ab.x / d};
    const Vec2 q2{p.x - h * -ab.y / d, p.y - h * ab.x / d};
    // Of the two crossings, the one farther from the origin lies on the outer rim.
    junctions[k] = length_sq(q1) > length_sq(q2) ? q1 : q2;
  }
  Outline out;
  for (std::size_t k = 0; k < kCloudRing.size(); ++k) {
    const CloudCircle& c = kCloudCircles[kCloudRing[k]];
    // Junction k joins circles k and k + 1, so the arc of circle k starts at the junction before
    // it. Adding the size first avoids unsigned wraparound at k = 0.
    const Vec2 from = junctions[(k + kCloudRing.size() - 1) % kCloudRing.size()];
    const Vec2 to = junctions[k];
    const float a0 = std::atan2(from.y - c.y, from.x - c.x);
    const float a1 = std::atan2(to.y - c.y, to.x - c.x);
    float sweep = a1 - a0;
    if (sweep <= 0.0f) sweep += 2.0f * kPi;
    const float other = sweep - 2.0f * kPi;
    const auto mid_sq = [&](float s) {
      const float m = a0 + s / 2.0f;
      return length_sq({c.x + c.r * std::cos(m), c.y + c.r * std::sin(m)});
    };
    // Two arcs join the same junctions, such as 90 and -270 degrees; the one whose midpoint is
    // farther from the origin is the visible one.
    if (mid_sq(other) > mid_sq(sweep)) sweep = other;
    // Steps span at most 15 degrees, with at least four per arc: 100 degrees takes 7.
    const int n = std::max(static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 12.0f))), 4);
    // Later arcs skip their first point, which the previous arc already emitted.
    for (int i = k == 0 ? 0 : 1; i <= n; ++i) {
      const float angle = a0 + static_cast<float>(i) * sweep / static_cast<float>(n);
      // Scaling waits until here because the crossings and angles hold only for true circles.
      out.push_back({(c.x + c.r * std::cos(angle)) * hw, (c.y + c.r * std::sin(angle)) * hh});
    }
  }
  out.push_back(out.front());
  return out;
}

}  // namespace

// Places n corners on an ellipse filling the box. Corners that miss an axis leave a margin: a
// hexagon of 100 by 60 starting at angle 0 reaches x = 50 but only about y = 26.
Outline regular_polygon_points(std::uint32_t n, float width, float height, float start_angle) {
  const float hw = width / 2.0f, hh = height / 2.0f;
  const float r = min_or(hw, hh, hw);
  const float m = std::max(r, 0.001f);
  Outline out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const float theta = start_angle + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    out.push_back({std::cos(theta) * r * hw / m, std::sin(theta) * r * hh / m});
  }
  return out;
}

Outline arrow_points(bool pointing_right, float width, float height) {
  const float hw = width / 2.0f, hh = height / 2.0f;
  // For 200 by 40 the head is min(70, 19) = 19 and the neck sits at x = 81.
  const float head = min_or(0.7f * hw, 0.95f * hh, 0.95f * hh);
  const float neck = hw - head, e = 0.4f * hh;
  Outline out{{-hw, -e}, {neck, -e}, {neck, -hh}, {hw, 0}, {neck, hh}, {neck, e}, {-hw, e}};
  // Mirroring reverses the winding, which is fine as long as the consumers of outlines do not rely
  // on direction.
  if (!pointing_right) {
    for (Vec2& p : out) p.x = -p.x;
  }
  return out;
}

// No value means the kind has no polygon here. A polygon kind can still return an empty outline
// for degenerate sizes, so callers must check the point count too.
std::optional<Outline> shape_outline(const Geometry& g) {
  const float w = g.a, h = g.b;
  switch (g.kind) {
    case ShapeKind::Circle:
    case ShapeKind::Rect:
    case ShapeKind::RoundedRect:
    case ShapeKind::Ellipse:
    case ShapeKind::Document: return std::nullopt;
    case ShapeKind::Triangle: return Outline{{0, -h / 2.0f}, {w / 2.0f, h / 2.0f}, {-w / 2.0f, h / 2.0f}};
    case ShapeKind::Diamond: return Outline{{0, h / 2.0f}, {w / 2.0f, 0}, {0, -h / 2.0f}, {-w / 2.0f, 0}};
    case ShapeKind::Pentagon: return regular_polygon_points(5, w, h, -kPi / 2.0f);
    case ShapeKind::Hexagon: return regular_polygon_points(6, w, h, 0.0f);
    case ShapeKind::Star: return star_points(w / 2.0f, h / 2.0f);
    // The start angle is half the 45 degree step between corners, so flat edges face the axes.
    case ShapeKind::Octagon: return regular_polygon_points(8, w, h, 0.3926991f);
    case ShapeKind::ArrowRight: return arrow_points(true, w, h);
    case ShapeKind::ArrowLeft: return arrow_points(false, w, h);
    case ShapeKind::ArrowBoth: return arrow_both_points(w, h);
    case ShapeKind::SpeechBubble: return speech_bubble_points(w, h);
    case ShapeKind::Cloud: return cloud_points(w, h);
    case ShapeKind::Db: return db_points(w, h);
    case ShapeKind::Cross: return cross_points(w, h);
  }
  return std::nullopt;
}

bool shape_contains_point(const Geometry& g, Vec2 p) {
  if (g.kind == ShapeKind::Circle) return p.x * p.x + p.y * p.y <= g.a * g.a;
  if (is_box_kind(g.kind)) return std::abs(p.x) <= g.a / 2.0f && std::abs(p.y) <= g.b / 2.0f;
  if (g.kind == ShapeKind::Ellipse) {
    const float rx = std::max(std::abs(g.a), 0.001f), ry = std::max(std::abs(g.b), 0.001f);
    return p.x * p.x / (rx * rx) + p.y * p.y / (ry * ry) <= 1.0f;
  }
  const auto outline = shape_outline(g);
  if (!outline || outline->size() < 3) return false;
  bool inside = false;
  const Outline& o = *outline;
  // Even-odd test in which j trails i by one edge. The first condition holds only if the edge
  // straddles p.y, so the division never sees equal y values, and repeated closing points toggle
  // nothing.
  for (std::size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
    if ((p.y < o[i].y) != (p.y < o[j].y) &&
        p.x < (p.y - o[i].y) * (o[j].x - o[i].x) / (o[j].y - o[i].y) + o[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

Vec2 shape_size(const Geometry& g) {
  if (g.kind == ShapeKind::Circle) return {2.0f * g.a, 2.0f * g.a};
  if (g.kind == ShapeKind::Ellipse) return {2.0f * g.a, 2.0f * g.b};
  return {g.a, g.b};
}

// Picks the box edge line nearest to p and the fraction along it, growing towards +x or +y. For
// 100 by 60 and p (20,28), Top is 2 away and t is 70 / 100 = 0.7. Ties go to the earlier entry, so
// Top wins at its corners.
SideT side_t_for_bbox_projection(float width, float height, Vec2 p) {
  const float hw = std::max(std::abs(width), 0.001f) / 2.0f;
  const float hh = std::max(std::abs(height), 0.001f) / 2.0f;
  const std::array<std::pair<Side, float>, 4> distances{{{Side::Top, std::abs(hh - p.y)},
                                                         {Side::Bottom, std::abs(p.y + hh)},
                                                         {Side::Left, std::abs(p.x + hw)},
                                                         {Side::Right, std::abs(hw - p.x)}}};
  auto best = distances[0];
  for (const auto& candidate : distances) {
    if (candidate.second < best.second) best = candidate;
  }
  const bool horizontal = best.first == Side::Top || best.first == Side::Bottom;
  const float t = horizontal ? (p.x + hw) / (2.0f * hw) : (p.y + hh) / (2.0f * hh);
  return {best.first, std::clamp(t, 0.0f, 1.0f)};
}

// Slides p along its ray from the centre onto the ellipse: radii 10 and 5 with p (20,0) give s = 2
// and (10,0). For unequal radii this is generally not the closest point by distance.
std::optional<Vec2> nearest_ellipse_point(float rx, float ry, Vec2 p) {
  const float ax = std::max(std::abs(rx), 0.001f), ay = std::max(std::abs(ry), 0.001f);
  const float s = std::sqrt(p.x * p.x / (ax * ax) + p.y * p.y / (ay * ay));
  // At the centre there is no direction to follow; the negated test also catches NaN.
  if (!(s > 0.0001f)) return std::nullopt;
  return Vec2{p.x / s, p.y / s};
}

std::optional<ContourHit> shape_nearest_contour_point(const Geometry& g, Vec2 p) {
  if (is_round_kind(g.kind)) {
    const Vec2 r = radii(g);
    const auto q = nearest_ellipse_point(r.x, r.y, p);
    if (!q) return std::nullopt;
    const SideT st = side_t_for_bbox_projection(2.0f * r.x, 2.0f * r.y, *q);
    return ContourHit{st.t, st.side, *q};
  }
  if (is_box_kind(g.kind)) return std::nullopt;
  const auto outline = shape_outline(g);
  if (!outline || outline->size() < 2) return std::nullopt;
  const Outline& o = *outline;
  float best = std::numeric_limits<float>::infinity();
  Vec2 nearest;
  // Runs one past the last index so that the modulo adds the closing edge.
  for (std::size_t i = 1; i <= o.size(); ++i) {
    const Vec2 a = o[i - 1], b = o[i % o.size()];
    const Vec2 e{b.x - a.x, b.y - a.y};
    const float len_sq = length_sq(e);
    Vec2 candidate = a;
    if (len_sq > 0.0001f) {
      const float u = std::clamp(((p.x - a.x) * e.x + (p.y - a.y) * e.y) / len_sq, 0.0f, 1.0f);
      candidate = {a.x + u * e.x, a.y + u * e.y};
    }
    const float d = length_sq({p.x - candidate.x, p.y - candidate.y});
    if (d < best) {
      best = d;
      nearest = candidate;
    }
  }
  // NaN distances never beat the initial infinity, so unusable input ends here without a hit.
  if (!std::isfinite(best)) return std::nullopt;
  const SideT st = side_t_for_bbox_projection(g.a, g.b, nearest);
  return ContourHit{st.t, st.side, nearest};
}

Vec2 ellipse_side_point(Side side, float rx, float ry, float t) {
  const float ax = std::max(std::abs(rx), 0.001f), ay = std::max(std::abs(ry), 0.001f);
  const float tc = std::clamp(t, 0.0f, 1.0f);
  Vec2 box;
  switch (side) {
    case Side::Top: box = {2.0f * ax * tc - ax, ay}; break;
    case Side::Right: box = {ax, 2.0f * ay * tc - ay}; break;
    case Side::Bottom: box = {2.0f * ax * tc - ax, -ay}; break;
    case Side::Left: box = {-ax, 2.0f * ay * tc - ay}; break;
  }
  // One coordinate lies on the box edge, so s is at least 1 and the division pulls the point
  // inwards. Radii 10 and 5 with Top and t = 1 turn (10,5) into about (7.07,3.54).
  const float s = std::sqrt(box.x * box.x / (ax * ax) + box.y * box.y / (ay * ay));
  return {box.x / s, box.y / s};
}

std::optional<Vec2> shape_side_point(const Geometry& g, Side side, float t) {
  if (is_round_kind(g.kind)) {
    const Vec2 r = radii(g);
    return ellipse_side_point(side, r.x, r.y, t);
  }
  if (is_box_kind(g.kind)) return std::nullopt;
  const auto outline = shape_outline(g);
  if (!outline) return std::nullopt;
  const float w = g.a, h = g.b, hw = w / 2.0f, hh = h / 2.0f;
  const float tc = std::clamp(t, 0.0f, 1.0f);
  Vec2 box;
  switch (side) {
    case Side::Top: box = {w * tc - hw, hh}; break;
    case Side::Right: box = {hw, h * tc - hh}; break;
    case Side::Bottom: box = {w * tc - hw, -hh}; break;
    case Side::Left: box = {-hw, h * tc - hh}; break;
  }
  const float len = std::sqrt(length_sq(box));
  const Vec2 d = len > 0.0f ? Vec2{box.x / len, box.y / len} : Vec2{};
  // d has length 1 or 0, and 0 means the box has collapsed to its centre, so the side's own axis
  // is used instead.
  if (length_sq(d) <= 0.0001f) return contour_side_center(*outline, side);
  return ray_cast_polygon(*outline, d);
}

// Solves s * d = p + u * e for each edge. The edge (5,-5) to (5,5) with d (1,0) gives s = 5 and u
// = 0.5, so the hit is (5,0).
std::optional<Vec2> ray_cast_polygon(const Outline& outline, Vec2 d) {
  if (outline.size() < 2) return std::nullopt;
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Vec2 p = outline[i], next = outline[(i + 1) % outline.size()];
    const Vec2 e{next.x - p.x, next.y - p.y};
    const float q = d.x * e.y - d.y * e.x;
    // A ray parallel to the edge, or an edge of zero length, would divide by about zero.
    if (std::abs(q) < 1e-10f) continue;
    const float s = (e.y * p.x - e.x * p.y) / q;
    const float u = (p.x * d.y - p.y * d.x) / q;
    // Keeps the crossing nearest the origin; in an arrow a ray can leave the shaft and then cross
    // the head.
    if (u >= 0.0f && u <= 1.0f && s > 0.0f && s < best) best = s;
  }
  if (!std::isfinite(best)) return std::nullopt;
  return Vec2{d.x * best, d.y * best};
}

// Gives the point where the axis towards that side leaves the shape, which need not lie on the
// bounding box.
std::optional<Vec2> contour_side_center(const Outline& outline, Side side) {
  return ray_cast_polygon(outline, outward(side));
}

}  // namespace varkel_plugin_line_element::contour
