/*
 * Turns captured pointer positions into the points and curve handles of a finished stroke. The pen
 * path runs pre-smoothing, simplification, corner-keeping smoothing and a repair of the last
 * point, in that order; the highlighter path skips the first step and makes the second optional.
 * Handles are then computed from the resulting points, either for the whole stroke or from a given
 * segment on. Ink lengths and tolerances are in the units of the points, and zoom only sets the
 * tolerance.
 */
#include <varkel_plugin_pen_element/stroke_points.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace varkel_plugin_pen_element::stroke_points {
namespace {

constexpr int kPreSmoothPasses = 5;
// The cosine of about 32 degrees: a sharper turn counts as a corner.
constexpr float kCornerDot = 0.85f;
// A squared length, so chords up to 0.001 long count as repeated points.
constexpr float kRepeatedSq = 0.000001f;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
Vec2 operator/(Vec2 a, float k) { return {a.x / k, a.y / k}; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }

Vec2 kernel(Vec2 prev, Vec2 cur, Vec2 next) { return prev * 0.25f + cur * 0.5f + next * 0.25f; }

// Simplification works in doubles; widening a float and narrowing it back returns the same value,
// so kept points are unchanged.
struct Point {
  double x;
  double y;
};

double sq_dist(Point a, Point b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Squared distance from p to the segment a-b (not the infinite line).
double sq_segment_dist(Point p, Point a, Point b) {
  double x = a.x;
  double y = a.y;
  double dx = b.x - x;
  double dy = b.y - y;
  // When a and b coincide, x and y stay at a and the division by zero is avoided. A t of 0 or less
  // also leaves a as the nearest point.
  if (dx != 0.0 || dy != 0.0) {
    const double t = ((p.x - x) * dx + (p.y - y) * dy) / (dx * dx + dy * dy);
    if (t > 1.0) {
      x = b.x;
      y = b.y;
    } else if (t > 0.0) {
      x += dx * t;
      y += dy * t;
    }
  }
  dx = p.x - x;
  dy = p.y - y;
  return dx * dx + dy * dy;
}

// Keeps the first point, every point farther than the tolerance from the last kept one, and
// the last point when it was not kept already.
std::vector<Point> radial_pass(const std::vector<Point>& points, double sq_tolerance) {
  std::vector<Point> kept{points.front()};
  std::size_t last_kept = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Measured from the last kept point, not the previous one: with a tolerance of 1, x values 0,
    // 0.6, 1.2 keep 0 and 1.2, so slow movement still adds up.
    if (sq_dist(points[i], points[last_kept]) > sq_tolerance) {
      kept.push_back(points[i]);
      last_kept = i;
    }
  }
  if (last_kept != points.size() - 1) kept.push_back(points.back());
  return kept;
}

// Ramer-Douglas-Peucker with a work stack of ranges: a stroke whose every split peels off
// one point would otherwise recurse once per point.
std::vector<Point> douglas_peucker(const std::vector<Point>& points, double sq_tolerance) {
  const std::size_t last = points.size() - 1;
  std::vector<char> keep(points.size(), 0);
  keep[0] = keep[last] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, last}};
  while (!ranges.empty()) {
    const auto [first, end] = ranges.back();
    ranges.pop_back();
    // Starting at the tolerance means that a point must lie strictly beyond it to be chosen.
    double max_sq = sq_tolerance;
    std::size_t index = 0;
    for (std::size_t i = first + 1; i < end; ++i) {
      const double sq = sq_segment_dist(points[i], points[first], points[end]);
      if (sq > max_sq) {
        index = i;
        max_sq = sq;
      }
    }
    if (max_sq > sq_tolerance) {
      keep[index] = 1;
      // A range without inner points has nothing to test and is not pushed.
      if (index - first > 1) ranges.emplace_back(first, index);
      if (end - index > 1) ranges.emplace_back(index, end);
    }
  }
  std::vector<Point> kept;
  // Ranges are handled in no particular stroke order, so the result is gathered from the flags in
  // index order.
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i] != 0) kept.push_back(points[i]);
  }
  return kept;
}

}  // namespace

double tol(float zoom) {
  // Zooming in keeps finer detail: zoom 1 gives 0.8, zoom 4 gives 0.2. The limits take over at
  // zoom 10 (0.08 becomes 0.15) and at 0.1 (8 becomes 2.5).
  return std::clamp(0.8 / std::max(static_cast<double>(zoom), 0.1), 0.15, 2.5);
}

std::vector<Vec2> simplify_points(std::span<const Vec2> points, double tolerance) {
  if (points.size() <= 2) return {points.begin(), points.end()};
  std::vector<Point> wide;
  wide.reserve(points.size());
  for (const Vec2 p : points) wide.push_back({p.x, p.y});
  const double sq_tolerance = tolerance * tolerance;
  // The cheap radial pass thins dense points first, leaving fewer for the costlier pass. More than
  // two points come in, so at least the first and last reach the second pass.
  const std::vector<Point> kept = douglas_peucker(radial_pass(wide, sq_tolerance), sq_tolerance);
  std::vector<Vec2> out;
  out.reserve(kept.size());
  for (const Point p : kept) out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  return out;
}

std::vector<Vec2> pre_smooth(std::span<const Vec2> points) {
  std::vector<Vec2> current(points.begin(), points.end());
  if (current.size() < 3) return current;
  // Both buffers need the end points, because the passes write only the inner ones.
  std::vector<Vec2> next = current;
  for (int pass = 0; pass < kPreSmoothPasses; ++pass) {
    for (std::size_t j = 1; j + 1 < current.size(); ++j) next[j] = kernel(current[j - 1], current[j], current[j + 1]);
    // Each pass reads one buffer and writes the other, so no point is averaged with a neighbour
    // already smoothed in the same pass.
    std::swap(current, next);
  }
  return current;
}

std::vector<Vec2> smooth_keeping_corners(std::span<const Vec2> points) {
  std::vector<Vec2> out(points.begin(), points.end());
  // Reads from the input rather than from out, so the result does not depend on the order of the
  // loop.
  for (std::size_t j = 1; j + 1 < points.size(); ++j) out[j] = corner_smoothed(points, j);
  return out;
}

Vec2 corner_smoothed(std::span<const Vec2> points, std::size_t j) {
  const Vec2 cur = points[j];
  if (j == 0 || j + 1 >= points.size()) return cur;
  const Vec2 prev = points[j - 1];
  const Vec2 next = points[j + 1];
  const Vec2 a = cur - prev;
  const Vec2 b = next - cur;
  // A chord this short has no usable direction, and a zero length would divide to NaN.
  if (dot(a, a) <= kRepeatedSq || dot(b, b) <= kRepeatedSq) return cur;
  // For (0,0), (10,0), (20,2) the cosine is about 0.98, so the middle moves to (10,0.5). At a
  // right angle it is 0 and the corner stays.
  return dot(a / length(a), b / length(b)) > kCornerDot ? kernel(prev, cur, next) : cur;
}

void fix_tail_hook(std::vector<Vec2>& points) {
  if (points.size() < 3) return;
  const Vec2 a = points[points.size() - 3];
  const Vec2 b = points[points.size() - 2];
  Vec2& c = points.back();
  const Vec2 u = b - a;
  const float t = length(u);
  if (t <= 0.0001f) return;
  const Vec2 w = c - b;
  const float v = length(w);
  if (v <= 0.0001f) return;
  // Only a last step shorter than 0.6 of the one before can be a hook; the negated test also
  // returns on NaN.
  if (!(v < 0.6f * t)) return;
  const Vec2 along = u / t;
  if (!(dot(w / v, along) < 0.5f)) return;
  // Projects the last step onto the direction before it. With a (0,0) and b (10,0), an end at
  // (11,3) becomes (11,0), and one at (9,3) runs backwards and lands on b.
  c = b + along * std::min(v, std::max(dot(w, along), 0.0f));
}

std::vector<Vec2> build_pen_points(std::span<const Vec2> points, float zoom) {
  if (points.size() < 2) return {};
  if (points.size() == 2) return {points.begin(), points.end()};
  std::vector<Vec2> out = pre_smooth(points);
  if (out.size() > 4) out = simplify_points(out, tol(zoom));
  if (out.size() > 2) {
    out = smooth_keeping_corners(out);
    fix_tail_hook(out);
  }
  return out;
}

std::vector<Vec2> build_highlighter_points(std::span<const Vec2> points, bool simplify, float zoom) {
  if (points.size() < 2) return {};
  // Fewer than five points are never simplified, the same limit as for the pen.
  std::vector<Vec2> out = simplify && points.size() >= 5 ? simplify_points(points, tol(zoom))
                                                         : std::vector<Vec2>(points.begin(), points.end());
  if (out.size() > 2) {
    out = smooth_keeping_corners(out);
    fix_tail_hook(out);
  }
  return out;
}

std::optional<std::vector<VertexHandles>> build_handles(std::span<const Vec2> points) {
  if (points.size() < 4) return std::nullopt;
  std::vector<VertexHandles> handles;
  build_handles_from(points, handles, 0);
  return handles;
}

// Recomputes from first_segment on and leaves earlier handles alone. Segment i reads points i - 1
// to i + 2, so after appending, the start must be no later than the former last segment, whose
// following point was only assumed.
void build_handles_from(std::span<const Vec2> points, std::vector<VertexHandles>& handles, std::size_t first_segment) {
  const std::size_t n = points.size();
  handles.resize(n);
  if (n == 0) return;
  handles.front().in.reset();
  handles.back().out.reset();
  for (std::size_t i = first_segment; i + 1 < n; ++i) {
    const Vec2 p1 = points[i];
    const Vec2 p2 = points[i + 1];
    // At either end the missing neighbour is mirrored: p1 (0,0) and p2 (10,0) give p0 (-10,0).
    const Vec2 p0 = i == 0 ? p1 * 2.0f - p2 : points[i - 1];
    const Vec2 p3 = i + 2 < n ? points[i + 2] : p2 * 2.0f - p1;
    // Centripetal knots: the square root of each chord's length.
    const float t01 = std::sqrt(std::max(length(p1 - p0), 0.0001f));
    const float t12 = std::sqrt(std::max(length(p2 - p1), 0.0001f));
    const float t23 = std::sqrt(std::max(length(p3 - p2), 0.0001f));
    const float k = t12 / 6.0f;
    // Handles are offsets from their own vertex. For points 10 apart on a line, out is 20 / 6.32 *
    // 0.527, about 1.67 along the line, and the negated k makes in point backwards. The floor on
    // chord length keeps the divisor above zero for repeated points.
    handles[i].out = (p2 - p0) / std::max(t01 + t12, 0.01f) * k;
    handles[i + 1].in = (p3 - p1) / std::max(t12 + t23, 0.01f) * -k;
  }
}

}  // namespace varkel_plugin_pen_element::stroke_points
