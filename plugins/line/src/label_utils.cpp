/*
 * Finds the point and the direction at a position t along a line, and projects a point back to
 * such a position. The functions that take a world look for LineGeometry first and
 * PolylineGeometry second, and pass the work to the functions for that shape. Curved segments go
 * through the Bezier helpers and the others through their chords. Directions are unit vectors, or
 * zero where none can be computed, and label placement turns them into an angle that keeps text
 * from standing upside down.
 */
#include <varkel_plugin_line/label_utils.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>

namespace varkel_plugin_line::label_utils {
namespace {

namespace curve = varkel_plugin_line_element::curve;
using varkel_plugin_line_element::coords::SegmentControls;

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 scale(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length_squared(Vec2 a) { return dot(a, a); }
float length(Vec2 a) { return std::sqrt(length_squared(a)); }

Vec2 normalized(Vec2 v) {
  const float len = length(v);
  // The negated test also catches a NaN length. Zero, NaN and infinite lengths all give the zero
  // vector instead of a division that spreads NaN.
  if (!(len > 0.0f) || !std::isfinite(len)) return {};
  return {v.x / len, v.y / len};
}

// The cubic of segment i when the polyline's handles in use curve it.
std::optional<SegmentControls> curved_segment(const PolylineGeometry& polyline, const curve::HandlesInUse& handles,
                                              std::size_t i) {
  return varkel_plugin_line_element::coords::segment_controls(polyline.points, handles.get(), i, i + 1);
}

// A line's direction at the curve parameter u (its chord's without one).
Vec2 tangent_at_parameter(const LineGeometry& line, std::optional<float> u) {
  if (!u) return normalized(sub(line.end, line.start));
  // The controls are dereferenced unchecked, so u may hold a value only for a line that has both
  // of them.
  return normalized(evaluate_bezier_derivative(*u, line.start, *line.ctrl1, *line.ctrl2, line.end));
}

// The angle of d, turned by π when it points left.
float upright_angle(Vec2 d) {
  constexpr float kPi = std::numbers::pi_v<float>;
  float angle = std::atan2(d.y, d.x);
  // Half a turn keeps the text on the same slope: (-1, 1) lies at 3π/4 and becomes -π/4. Exactly
  // π/2 or -π/2 stays as it is.
  if (angle > kPi / 2.0f) {
    angle -= kPi;
  } else if (angle < -kPi / 2.0f) {
    angle += kPi;
  }
  return angle;
}

}  // namespace

Vec2 evaluate_line_at_t(const LineGeometry& line, float t) { return curve::evaluate_at_arc_length(line, t); }

Vec2 tangent_line_at_t(const LineGeometry& line, float t) {
  return tangent_at_parameter(line, curve::arc_length_parameter(line, t));
}

Vec2 evaluate_polyline_at_t(const PolylineGeometry& polyline, float t) {
  return curve::evaluate_at_arc_length(polyline, t);
}

Vec2 tangent_polyline_at_t(const PolylineGeometry& polyline, float t) {
  const std::size_t n = polyline.points.size();
  // Without a segment there is no direction to take, so the x axis stands in.
  if (n < 2) return {1.0f, 0.0f};
  const float s = static_cast<float>(n - 1) * std::clamp(t, 0.0f, 1.0f);
  // At t = 1, s equals n - 1, which starts no segment. The cap keeps i on the last one, where s -
  // i is then 1.
  const auto i = std::min(static_cast<std::size_t>(std::floor(s)), n - 2);
  const Vec2 a = polyline.points[i], b = polyline.points[i + 1];
  const curve::HandlesInUse handles(polyline);
  if (const auto controls = curved_segment(polyline, handles, i)) {
    return normalized(evaluate_bezier_derivative(s - static_cast<float>(i), a, controls->c1, controls->c2, b));
  }
  return normalized(sub(b, a));
}

// Finds the nearest point on each segment and returns its distance along the chords as a share of
// their total. With chords of 10 and 30 and the nearest point halfway along the second, that is
// (10 + 15) / 40 = 0.625.
float project_point_to_polyline(const PolylineGeometry& polyline, Vec2 point) {
  const auto& points = polyline.points;
  if (points.size() < 2) return 0.5f;
  float chords = 0.0f;
  for (std::size_t j = 0; j + 1 < points.size(); ++j) chords += length(sub(points[j + 1], points[j]));
  // The total is the divisor at the end, so a polyline whose points all but coincide gets the
  // middle instead.
  if (chords < 1e-4f) return 0.5f;
  const curve::HandlesInUse handles(polyline);
  float before = 0.0f;
  float best_distance = std::numeric_limits<float>::infinity();
  float best = 0.0f;
  for (std::size_t j = 0; j + 1 < points.size(); ++j) {
    const Vec2 a = points[j], b = points[j + 1];
    const float chord = length(sub(b, a));
    float u = 0.0f;
    Vec2 candidate;
    if (const auto controls = curved_segment(polyline, handles, j)) {
      float nearest = std::numeric_limits<float>::infinity();
      // The curve is searched at 17 evenly spaced parameters, both ends included, so u comes out
      // as a multiple of 1/16. On equal distances the earlier sample stays.
      for (int k = 0; k <= 16; ++k) {
        const float sample_u = static_cast<float>(k) / 16.0f;
        const Vec2 sample = curve::evaluate_bezier(sample_u, a, controls->c1, controls->c2, b);
        const float d2 = length_squared(sub(sample, point));
        if (d2 < nearest) {
          nearest = d2;
          u = sample_u;
          candidate = sample;
        }
      }
    } else {
      u = project_segment(a, b, point);
      candidate = add(a, scale(sub(b, a), u));
    }
    const float d2 = length_squared(sub(candidate, point));
    // The first segment is taken whatever its distance, so best is set even when that distance is
    // not finite. Later ones must be strictly nearer, so a tie at a shared point stays with the
    // earlier segment.
    if (j == 0 || d2 < best_distance) {
      best_distance = d2;
      best = before + u * chord;
    }
    before += chord;
  }
  return best / chords;
}

float project_segment(Vec2 a, Vec2 b, Vec2 p) {
  const Vec2 d = sub(b, a);
  const float len2 = length_squared(d);
  // A segment shorter than 0.01 has no usable direction, and dividing by its squared length would
  // blow up rounding errors.
  if (len2 < 1e-4f) return 0.5f;
  // For a = (0, 0), b = (10, 0) and p = (3, 4) this is 30 / 100 = 0.3. The clamp puts points
  // beyond an end onto that end.
  return std::clamp(dot(sub(p, a), d) / len2, 0.0f, 1.0f);
}

// At u = 0 this is 3(p1 - p0) and at u = 1 it is 3(p3 - p2). The result is not of unit length, so
// callers that want a direction normalise it.
Vec2 evaluate_bezier_derivative(float u, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  const float mu = 1.0f - u;
  const Vec2 first = scale(sub(p1, p0), 3.0f * mu * mu);
  const Vec2 second = scale(sub(p2, p1), 6.0f * mu * u);
  const Vec2 third = scale(sub(p3, p2), 3.0f * u * u);
  return add(add(first, second), third);
}

std::optional<Vec2> point_on_line(const VoskWorld& world, EntityId line, float t) {
  if (const auto* geometry = world.get<LineGeometry>(line)) return evaluate_line_at_t(*geometry, t);
  if (const auto* polyline = world.get<PolylineGeometry>(line)) return evaluate_polyline_at_t(*polyline, t);
  return std::nullopt;
}

std::optional<float> project_onto_line(const VoskWorld& world, EntityId line, Vec2 point) {
  if (const auto* geometry = world.get<LineGeometry>(line)) return curve::project_point_to_line(*geometry, point);
  if (const auto* polyline = world.get<PolylineGeometry>(line)) return project_point_to_polyline(*polyline, point);
  return std::nullopt;
}

LabelPlacement label_placement(const VoskWorld& world, EntityId line, float t, bool horizontal) {
  const auto angle = [horizontal](Vec2 d) { return horizontal ? 0.0f : upright_angle(d); };
  if (const auto* geometry = world.get<LineGeometry>(line)) {
    // The point and the direction of a curve from one arc-length parameter.
    const auto u = curve::arc_length_parameter(*geometry, t);
    return {curve::evaluate_at_arc_length(*geometry, t, u), angle(tangent_at_parameter(*geometry, u))};
  }
  if (const auto* polyline = world.get<PolylineGeometry>(line)) {
    return {evaluate_polyline_at_t(*polyline, t), angle(tangent_polyline_at_t(*polyline, t))};
  }
  // An entity with neither geometry has no point, which tells the caller to leave the text where
  // it is; the angle comes out as 0.
  return {std::nullopt, angle({1.0f, 0.0f})};
}

}  // namespace varkel_plugin_line::label_utils
