/*
 * Evaluates, projects onto and bounds single lines and polylines. Arc-length queries on a cubic go
 * through a table of 32 chords, while polyline queries are handed to the coords functions with the
 * handles HandlesInUse selects. The bounds start from the bare path, grow by miter tips and
 * arrowheads where these apply, and are padded for the stroke last.
 */
#include <varkel_plugin_line_element/curve.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <varkel_plugin_line_element/coords.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::curve {
namespace {

using namespace vec_math;
using components::has_end_arrow;
using components::has_start_arrow;
using components::LineElementPattern;

// Chord lengths of the cubic sampled at i/32, accumulated: L[0] = 0.
using ArcTable = std::array<float, 33>;

// The entries never decrease and table[32] is the whole length, which the lookup in
// arc_length_parameter relies on.
ArcTable arc_table(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  ArcTable table{};
  Vec2 prev = p0;
  for (int i = 1; i <= 32; ++i) {
    const Vec2 cur = evaluate_bezier(static_cast<float>(i) / 32.0f, p0, p1, p2, p3);
    table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i - 1)] + distance(cur, prev);
    prev = cur;
  }
  return table;
}

void include(BoundingBox& box, Vec2 p) {
  box.min.x = std::min(box.min.x, p.x);
  box.min.y = std::min(box.min.y, p.y);
  box.max.x = std::max(box.max.x, p.x);
  box.max.y = std::max(box.max.y, p.y);
}

void include(BoundingBox& box, const BoundingBox& other) {
  include(box, other.min);
  include(box, other.max);
}

// Half the stroke lies on either side of the path, and another half unit is added as margin:
// thickness 4 widens the box by 2.5 on each side.
BoundingBox pad(BoundingBox box, float thickness) {
  const float p = 0.5f * thickness + 0.5f;
  return {{box.min.x - p, box.min.y - p}, {box.max.x + p, box.max.y + p}};
}

// The range of one coordinate of the cubic.
std::array<float, 2> axis_range(float q0, float q1, float q2, float q3) {
  // A third of the derivative is a·t² + b·t + c, and its roots are where the coordinate can turn.
  // For 0, 3, 3, 0 this gives a = 0, b = -6, c = 3, so t = 0.5 and the extreme is 2.25, well below
  // the control value 3.
  const float a = -q0 + 3.0f * q1 - 3.0f * q2 + q3;
  const float b = 2.0f * (q0 - 2.0f * q1 + q2);
  const float c = q1 - q0;
  float lo = std::min(q0, q3), hi = std::max(q0, q3);
  const auto consider = [&](float t) {
    // The ends are already in lo and hi, so only turning points strictly inside the curve matter.
    // Written this way the test also rejects NaN.
    if (!(t > 0.0f && t < 1.0f)) return;
    const float mt = 1.0f - t;
    const float v = mt * mt * mt * q0 + 3.0f * mt * mt * t * q1 + 3.0f * mt * t * t * q2 + t * t * t * q3;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  // With a near zero the quadratic formula would divide by it, so the equation is solved as a
  // linear one; if b vanishes too there is no single turning point to look for.
  if (std::abs(a) < 1e-10f) {
    if (std::abs(b) > 1e-10f) consider(-c / b);
  } else {
    const float disc = b * b - 4.0f * a * c;
    if (disc >= 0.0f) {
      const float root = std::sqrt(disc);
      consider((-b + root) / (2.0f * a));
      consider((-b - root) / (2.0f * a));
    }
  }
  return {lo, hi};
}

// An arrowhead direction, falling back to the chord when the preferred one vanishes.
Vec2 arrow_direction(Vec2 preferred, Vec2 fallback) {
  const Vec2 d = normalize(preferred);
  return length_squared(d) < 0.001f ? normalize(fallback) : d;
}

}  // namespace

Vec2 evaluate_bezier(float t, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  const float mt = 1.0f - t;
  const float a = mt * mt * mt;
  const float b = 3.0f * mt * mt * t;
  const float c = 3.0f * mt * t * t;
  const float d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Vec2 evaluate_at_arc_length(const LineGeometry& line, float u) {
  return evaluate_at_arc_length(line, u, arc_length_parameter(line, u));
}

// Taking the parameter from outside lets a caller reuse one table lookup. It is ignored for a
// straight line, where u is not clamped and values outside 0 to 1 run past the ends. A cubic
// without a parameter gives its start.
Vec2 evaluate_at_arc_length(const LineGeometry& line, float u, std::optional<float> parameter) {
  if (!line.is_cubic()) return add(line.start, mul(sub(line.end, line.start), u));
  if (!parameter) return line.start;
  return evaluate_bezier(*parameter, line.start, *line.ctrl1, *line.ctrl2, line.end);
}

// An empty result means either a straight line, which needs no parameter, or a cubic too short to
// measure.
std::optional<float> arc_length_parameter(const LineGeometry& line, float u) {
  if (!line.is_cubic()) return std::nullopt;
  const ArcTable table = arc_table(line.start, *line.ctrl1, *line.ctrl2, line.end);
  if (table[32] < 1e-4f) return std::nullopt;
  const float target = std::clamp(u, 0.0f, 1.0f) * table[32];
  for (std::size_t k = 1; k <= 32; ++k) {
    if (!(table[k] >= target)) continue;
    const float span = table[k] - table[k - 1];
    const float s = std::abs(span) < 1e-4f ? 0.0f : (target - table[k - 1]) / span;
    return (static_cast<float>(k - 1) + s) / 32.0f;
  }
  return 1.0f;
}

Vec2 evaluate_at_arc_length(const PolylineGeometry& polyline, float u) {
  const HandlesInUse handles(polyline);
  return coords::evaluate_polyline_at_arc_length(polyline.points, handles.get(), u);
}

// Returns a fraction of arc length, so the result can be fed back to evaluate_at_arc_length. A
// straight line is solved exactly: from (0, 0) to (10, 0), the point (3, 4) gives 30 / 100 = 0.3.
// A cubic is answered to the nearest of 65 samples.
float project_point_to_line(const LineGeometry& line, Vec2 point) {
  if (!line.is_cubic()) {
    const Vec2 d = sub(line.end, line.start);
    const float len2 = length_squared(d);
    if (len2 < 1e-4f) return 0.5f;
    return std::clamp(dot(sub(point, line.start), d) / len2, 0.0f, 1.0f);
  }
  const Vec2 p0 = line.start, c1 = *line.ctrl1, c2 = *line.ctrl2, p3 = line.end;
  int kept = 0;
  float best = std::numeric_limits<float>::max();
  for (int i = 0; i <= 64; ++i) {
    const float d2 = distance_squared(evaluate_bezier(static_cast<float>(i) / 64.0f, p0, c1, c2, p3), point);
    if (d2 < best) {
      best = d2;
      kept = i;
    }
  }
  // A second pass turns the kept sample into the distance travelled up to it. If sample 0 was
  // nearest, w stays 0 and the result is the start.
  float running = 0.0f, w = 0.0f;
  Vec2 prev = p0;
  for (int i = 1; i <= 64; ++i) {
    const Vec2 cur = evaluate_bezier(static_cast<float>(i) / 64.0f, p0, c1, c2, p3);
    running += distance(cur, prev);
    prev = cur;
    if (i == kept) w = running;
  }
  if (running < 1e-4f) return 0.5f;
  return std::clamp(w / running, 0.0f, 1.0f);
}

BoundingBox cubic_bezier_bounds(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  const auto [min_x, max_x] = axis_range(p0.x, p1.x, p2.x, p3.x);
  const auto [min_y, max_y] = axis_range(p0.y, p1.y, p2.y, p3.y);
  return {{min_x, min_y}, {max_x, max_y}};
}

// Expects d to be a unit vector or zero; zero adds nothing. For w = 2 the envelope reaches 8
// beyond the tip, 14 behind it and 11 to each side.
void add_arrowhead_envelope(BoundingBox& box, Vec2 tip, Vec2 d, float w) {
  if (length_squared(d) < 0.001f) return;
  include(box, tip);
  include(box, add(tip, mul(d, 6.0f + w)));
  const Vec2 q = sub(tip, mul(d, 4.0f * w + 6.0f));
  const float h = 0.5f * w + 2.0f * w + 6.0f;
  const Vec2 across = mul(Vec2{-d.y, d.x}, h);
  include(box, add(q, across));
  include(box, sub(q, across));
}

BoundingBox bounds(const LineGeometry& line) {
  BoundingBox box = line.is_cubic() ? cubic_bezier_bounds(line.start, *line.ctrl1, *line.ctrl2, line.end)
                                    : BoundingBox{{std::min(line.start.x, line.end.x), std::min(line.start.y, line.end.y)},
                                                  {std::max(line.start.x, line.end.x), std::max(line.start.y, line.end.y)}};
  if (has_start_arrow(line.arrow_mode)) {
    // A curve leaves its end towards the nearest control point, so the head is aimed along that
    // tangent; the chord steps in when the control point sits on the end.
    const Vec2 from = line.ctrl1 ? *line.ctrl1 : line.end;
    add_arrowhead_envelope(box, line.start, arrow_direction(sub(line.start, from), sub(line.start, line.end)),
                           line.thickness);
  }
  if (has_end_arrow(line.arrow_mode)) {
    const Vec2 from = line.ctrl2 ? *line.ctrl2 : line.start;
    add_arrowhead_envelope(box, line.end, arrow_direction(sub(line.end, from), sub(line.end, line.start)),
                           line.thickness);
  }
  return pad(box, line.thickness);
}

BoundingBox bounds(const PolylineGeometry& polyline) {
  const auto& p = polyline.points;
  const std::size_t n = p.size();
  if (n == 0) return {};
  // Starting from the first point rather than an empty box keeps the local origin out of the
  // bounds of a line that lies far from it.
  BoundingBox box{p[0], p[0]};
  const HandlesInUse in_use(polyline);
  const HandleList* handles = in_use.get();
  const auto add_segment = [&](std::size_t a, std::size_t b) {
    if (const auto controls = coords::segment_controls(p, handles, a, b)) {
      include(box, cubic_bezier_bounds(p[a], controls->c1, controls->c2, p[b]));
    } else {
      include(box, p[a]);
      include(box, p[b]);
    }
  };
  for (std::size_t i = 1; i < n; ++i) add_segment(i - 1, i);
  // With two points the closing segment would only retrace the first, so three are needed.
  if (polyline.closed && n >= 3) add_segment(n - 1, 0);

  // Only sharp joints between straight segments reach beyond the half-thickness padding, so any
  // handle list, rounding or other pattern skips the tips.
  const bool miters = handles == nullptr &&
                      (polyline.pattern == LineElementPattern::Solid || polyline.pattern == LineElementPattern::Dashed) &&
                      !polyline.joint_rounded && n >= 3 && !polyline.round_caps;
  if (miters) {
    const float h = 0.5f * polyline.thickness;
    const auto add_tip = [&](Vec2 prev, Vec2 cur, Vec2 next) {
      const Vec2 d1 = normalize(sub(cur, prev)), d2 = normalize(sub(next, cur));
      if (length_squared(d1) < 1e-6f || length_squared(d2) < 1e-6f) return;
      // The sign tells which way the path turns, and the tip lies on the opposite, outer side. A
      // nearly zero value means the path runs on or doubles back, and no tip is added.
      const float cross = d1.x * d2.y - d1.y * d2.x;
      if (std::abs(cross) <= 0.001f) return;
      const float s = cross > 0.0f ? -1.0f : 1.0f;
      const Vec2 o1 = mul(Vec2{-d1.y, d1.x}, s), o2 = mul(Vec2{-d2.y, d2.x}, s);
      const Vec2 m = normalize(add(o1, o2));
      if (length_squared(m) < 1e-6f) return;
      // The tip lies h / cos of half the turn away from the vertex: for a right angle and h = 2
      // that is 2 / 0.707, about 2.83. Sharp turns would send it towards infinity, so it is cut
      // off at 5h.
      const float len = std::min(h / std::max(std::abs(dot(o1, m)), 0.1f), 5.0f * h);
      include(box, add(cur, mul(m, len)));
    };
    for (std::size_t i = 1; i + 1 < n; ++i) add_tip(p[i - 1], p[i], p[i + 1]);
    if (polyline.closed) add_tip(p[n - 1], p[0], p[1]);
  }

  if (n >= 2) {
    const auto handle_at = [&](std::size_t i, bool out) -> std::optional<Vec2> {
      if (handles == nullptr || i >= handles->size()) return std::nullopt;
      return out ? (*handles)[i].out_handle : (*handles)[i].in_handle;
    };
    if (has_start_arrow(polyline.arrow_mode)) {
      const auto out = handle_at(0, true);
      // The out handle points into the line and the arrow points out of it, hence the negation. If
      // the direction vanishes, arrow_direction uses the chord between the first and last points.
      const Vec2 d = out ? neg(*out) : sub(p[0], p[1]);
      add_arrowhead_envelope(box, p[0], arrow_direction(d, sub(p[0], p[n - 1])), polyline.thickness);
    }
    if (has_end_arrow(polyline.arrow_mode)) {
      const auto in = handle_at(n - 1, false);
      const Vec2 d = in ? neg(*in) : sub(p[n - 1], p[n - 2]);
      add_arrowhead_envelope(box, p[n - 1], arrow_direction(d, sub(p[n - 1], p[0])), polyline.thickness);
    }
  }
  return pad(box, polyline.thickness);
}

// Each handle is a sixth of the vector between a vertex's two neighbours, so in and out handles at
// an inner vertex are opposite and the curve passes through smoothly. For (0, 0), (6, 0), (12, 6)
// the middle vertex gets in (-2, -1) and out (2, 1). An end point stands in for its own missing
// neighbour.
HandleList auto_smooth_handles_for(std::span<const Vec2> points) {
  const std::size_t n = points.size();
  HandleList handles(n);
  if (n <= 1) return handles;
  constexpr float k = 0.16666667f;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec2 prev = i == 0 ? points[0] : points[i - 1];
    const Vec2 after = i + 2 >= n ? points[i + 1] : points[i + 2];
    handles[i].out_handle = sub(add(points[i], mul(sub(points[i + 1], prev), k)), points[i]);
    handles[i + 1].in_handle = sub(sub(points[i + 1], mul(sub(after, points[i]), k)), points[i + 1]);
  }
  return handles;
}

// Automatic smoothing takes precedence over stored handles, the same choice HandlesInUse makes.
// This variant returns a list the caller owns.
std::optional<HandleList> effective_handles(const PolylineGeometry& polyline) {
  if (polyline.auto_smooth) return auto_smooth_handles_for(polyline.points);
  return polyline.handles;
}

// Avoids copying stored handles by pointing into the polyline, so the polyline must outlive this
// object and keep its handle list unchanged meanwhile. Computed handles live in computed_, so that
// pointer is good only as long as this object.
HandlesInUse::HandlesInUse(const PolylineGeometry& polyline) {
  if (polyline.auto_smooth) {
    computed_ = auto_smooth_handles_for(polyline.points);
    list_ = &computed_;
  } else if (polyline.handles) {
    list_ = &*polyline.handles;
  }
}

}  // namespace varkel_plugin_line_element::curve
