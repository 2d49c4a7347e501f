/*
 * Builds vector outlines as cubic Bézier paths and reduces them to the quadratic control points
 * stored for rendering. Path, rectangle, ellipse and star builders share one vertex form, in which
 * tangents are offsets from their vertex. add_bezier_curves transforms each cubic and appends
 * three points per quadratic piece. dash_outline transforms before it cuts, because dash lengths
 * are measured on the transformed outline, so its dashes must not be transformed again. Nothing is
 * kept between calls.
 */
#include <varkel_plugin_animation/renderer_sdf/outline.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace varkel_plugin_animation::renderer_sdf {
namespace {

constexpr float kPi = 3.14159265358979f;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
float length_squared(Vec2 a) { return a.x * a.x + a.y * a.y; }
Vec2 mix(Vec2 a, Vec2 b, float t) { return a * (1.0f - t) + b * t; }
bool finite(Vec2 a) { return std::isfinite(a.x) && std::isfinite(a.y); }

// A tangent list may be shorter than the vertex list; a missing tangent counts as zero.
Vec2 at_or_zero(const std::vector<Vec2>& list, std::size_t i) { return i < list.size() ? list[i] : Vec2{}; }

// A closed path has an extra segment back to its first vertex: 4 vertices give 4 segments closed
// and 3 open. The empty check keeps n - 1 from wrapping around.
std::size_t segment_count(const BezierPath& path) {
  const std::size_t n = path.vertices.size();
  if (n == 0) return 0;
  return path.closed ? n : n - 1;
}

// Segment k as it stands in the path, before any transform.
Cubic segment(const BezierPath& path, std::size_t k) {
  const std::size_t n = path.vertices.size();
  // Callers bound k by segment_count, so n is never zero here. The wrap matters for the closing
  // segment.
  const std::size_t next = (k + 1) % n;
  const Vec2 a = path.vertices[k], b = path.vertices[next];
  return {a, a + at_or_zero(path.out_tangents, k), b + at_or_zero(path.in_tangents, next), b};
}

Cubic transformed(const Cubic& c, const Affine& t) { return {t.apply(c.p0), t.apply(c.p1), t.apply(c.p2), t.apply(c.p3)}; }

// Averages the control polygon and the chord, which bound the arc length from above and below.
// Evenly spaced points 0, 1, 2, 3 on a line give (1 + 1 + 1 + 3) / 2 = 3, which is exact.
float estimate_length(const Cubic& c) {
  return (length(c.p1 - c.p0) + length(c.p2 - c.p1) + length(c.p3 - c.p2) + length(c.p3 - c.p0)) / 2.0f;
}

// Pieces of the quadratic approximation: more for a control polygon long against its chord.
std::uint32_t pieces(const Cubic& q) {
  const float chord = length(q.p3 - q.p0);
  // Written as a negation so that a NaN chord also lands here; a near-zero chord, as in a loop,
  // would spoil the division.
  if (!(chord > 0.001f)) return 2;
  const double ratio =
      std::ceil(2.0 * (static_cast<double>(length(q.p1 - q.p0)) + length(q.p2 - q.p1) + length(q.p3 - q.p2)) / chord);
  // An infinite polygon over an infinite chord is NaN, which clamp would pass on to the integer
  // cast. An infinite ratio alone clamps to 8. A polygon of 14 over a chord of 10 gives ceil(2.8)
  // = 3.
  if (std::isnan(ratio)) return 2;
  return static_cast<std::uint32_t>(std::clamp(ratio, 2.0, 8.0));
}

}  // namespace

Vec2 eval_cubic(const Cubic& c, float t) {
  const float m = 1.0f - t;
  return c.p0 * (m * m * m) + c.p1 * (3.0f * m * m * t) + c.p2 * (3.0f * m * t * t) + c.p3 * (t * t * t);
}

// De Casteljau subdivision: the first half covers 0 to t, the second t to 1, and both contain the
// same split point, so they join exactly.
std::pair<Cubic, Cubic> split_cubic_at(const Cubic& c, float t) {
  const Vec2 p01 = mix(c.p0, c.p1, t), p12 = mix(c.p1, c.p2, t), p23 = mix(c.p2, c.p3, t);
  const Vec2 p012 = mix(p01, p12, t), p123 = mix(p12, p23, t);
  const Vec2 p0123 = mix(p012, p123, t);
  return {{c.p0, p01, p012, p0123}, {p0123, p123, p23, c.p3}};
}

BezierPath path_at_time(const lottie::Value<BezierPath>& value, float t) {
  if (const auto* fixed = std::get_if<BezierPath>(&value.state)) return *fixed;
  const auto& keyframes = std::get<lottie::Keyframes<BezierPath>>(value.state);
  if (keyframes.frames.empty()) return {};
  const lottie::Bracket at = lottie::bracket(keyframes, t);
  const BezierPath& a = keyframes.frames[at.from].value;
  if (at.from == at.to) return a;
  const BezierPath& b = keyframes.frames[at.to].value;
  const float p = at.progress;
  // Frames with different vertex counts blend only their shared leading vertices: 5 against 4
  // gives 4. At a single frame the path is returned above with all its vertices.
  const std::size_t n = std::min(a.vertices.size(), b.vertices.size());
  BezierPath blended;
  blended.closed = a.closed;
  for (std::size_t i = 0; i < n; ++i) {
    blended.vertices.push_back(mix(a.vertices[i], b.vertices[i], p));
    blended.in_tangents.push_back(mix(at_or_zero(a.in_tangents, i), at_or_zero(b.in_tangents, i), p));
    blended.out_tangents.push_back(mix(at_or_zero(a.out_tangents, i), at_or_zero(b.out_tangents, i), p));
  }
  return blended;
}

BezierPath rect_outline(Vec2 c, Vec2 size, float roundness) {
  const float hw = size.x * 0.5f, hh = size.y * 0.5f;
  float r = roundness;
  // Limits the radius to the smaller half side, passing over NaN values: a 100 by 40 box with
  // roundness 30 gets r = 20.
  for (const float other : {hw, hh}) {
    if (std::isnan(r) || other < r) r = std::isnan(other) ? r : other;
  }
  const float l = c.x - hw, right = c.x + hw, top = c.y - hh, bottom = c.y + hh;
  BezierPath path;
  path.closed = true;
  const auto add = [&](Vec2 v, Vec2 in, Vec2 out) {
    path.vertices.push_back(v);
    path.in_tangents.push_back(in);
    path.out_tangents.push_back(out);
  };
  // The negation sends a NaN or negative radius to square corners as well.
  if (!(r >= 0.01f)) {
    for (const Vec2 v : {Vec2{l, top}, Vec2{right, top}, Vec2{right, bottom}, Vec2{l, bottom}}) add(v, {}, {});
    return path;
  }
  // Each corner is one cubic between two vertices, with handles of length k along the sides. The
  // vertical sides also carry handles, which lie along the side and so keep it straight.
  const float k = r * kKappa;
  add({l, top + r}, {0.0f, k}, {0.0f, -k});
  add({l + r, top}, {-k, 0.0f}, {0.0f, 0.0f});
  add({right - r, top}, {0.0f, 0.0f}, {k, 0.0f});
  add({right, top + r}, {0.0f, -k}, {0.0f, k});
  add({right, bottom - r}, {0.0f, -k}, {0.0f, k});
  add({right - r, bottom}, {k, 0.0f}, {0.0f, 0.0f});
  add({l + r, bottom}, {0.0f, 0.0f}, {-k, 0.0f});
  add({l, bottom - r}, {0.0f, k}, {0.0f, -k});
  return path;
}

// One cubic per quarter, running top, right, bottom, left with y pointing down. Each handle scales
// with the half size of its own axis.
BezierPath ellipse_outline(Vec2 c, Vec2 size) {
  const float hw = size.x * 0.5f, hh = size.y * 0.5f;
  const float kx = hw * kKappa, ky = hh * kKappa;
  return {{{c.x, c.y - hh}, {c.x + hw, c.y}, {c.x, c.y + hh}, {c.x - hw, c.y}},
          {{-kx, 0.0f}, {0.0f, -ky}, {kx, 0.0f}, {0.0f, ky}},
          {{kx, 0.0f}, {0.0f, ky}, {-kx, 0.0f}, {0.0f, -ky}},
          true};
}

BezierPath star_outline(const lottie::Polystar& star, float t) {
  const Vec2 c = star.position.evaluate(t);
  const float points = star.points.evaluate(t);
  const float rotation = star.rotation.evaluate(t);
  // Fractions are dropped, so 5.7 points become 5. std::max lets NaN through here, so the next
  // statement turns it into 3, and the upper cap is applied before the integer cast.
  const float counted = std::floor(std::max(points, 3.0f));
  const auto n = static_cast<std::uint32_t>(std::min(std::isnan(counted) ? 3.0f : counted,
                                                     static_cast<float>(kMaxStarPoints)));
  // Converts degrees to radians and turns back a quarter circle, so rotation 0 puts the first
  // vertex straight up.
  const float a0 = rotation * 0.017453292f - 1.5707964f;
  const bool is_star = star.star_type == 1;
  // A star alternates outer and inner vertices: 5 points give 10 vertices, 36 degrees apart. Other
  // types use the outer radius alone.
  const std::uint32_t count = is_star ? 2 * n : n;
  const float step = 2.0f * kPi / static_cast<float>(count);
  const float outer_r = star.outer_radius.evaluate(t), outer_q = star.outer_roundness.evaluate(t);
  const float inner_r = star.inner_radius.evaluate(t), inner_q = star.inner_roundness.evaluate(t);
  BezierPath path;
  path.closed = true;
  for (std::uint32_t j = 0; j < count; ++j) {
    const bool outer = !is_star || j % 2 == 0;
    const float r = outer ? outer_r : inner_r, q = outer ? outer_q : inner_q;
    const float a = a0 + static_cast<float>(j) * step;
    path.vertices.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
    Vec2 tangent{};
    if (std::fabs(q) > 0.001f) {
      // The handle is perpendicular to the radius; radius 50 with roundness 100 gives length 25.
      // Opposite in and out handles keep the vertex smooth.
      const float len = r * q / 100.0f * 0.5f;
      tangent = Vec2{std::cos(a + kPi / 2.0f), std::sin(a + kPi / 2.0f)} * len;
    }
    path.in_tangents.push_back(tangent * -1.0f);
    path.out_tangents.push_back(tangent);
  }
  return path;
}

// Appends to curves without clearing it and returns the number of quadratics added, each taking
// three points divided by width and height.
std::uint32_t add_bezier_curves(const BezierPath& path, const Affine& transform, std::vector<Vec2>& curves, float width,
                                float height) {
  std::uint32_t total = 0;
  const auto store = [&](Vec2 p) { curves.push_back({p.x / width, p.y / height}); };
  for (std::size_t k = 0; k < segment_count(path); ++k) {
    const Cubic raw = segment(path, k);
    const Cubic q = transformed(raw, transform);
    const std::size_t next = (k + 1) % path.vertices.size();
    // Tested on the untransformed tangents, so the threshold is in path units and does not depend
    // on scale.
    const bool straight = length_squared(at_or_zero(path.out_tangents, k)) < 0.000001f &&
                          length_squared(at_or_zero(path.in_tangents, next)) < 0.000001f;
    const std::uint32_t m = straight ? 1 : pieces(q);
    std::vector<Vec2> added;
    if (straight) {
      added = {q.p0, (q.p0 + q.p3) * 0.5f, q.p3};
    } else {
      Vec2 start = q.p0;
      for (std::uint32_t j = 0; j < m; ++j) {
        const float t0 = static_cast<float>(j) / static_cast<float>(m);
        const float t1 = static_cast<float>(j + 1) / static_cast<float>(m);
        const Vec2 end = eval_cubic(q, t1);
        const Vec2 mid = eval_cubic(q, (t0 + t1) * 0.5f);
        // This control point makes the quadratic pass through the cubic's own midpoint. With ends
        // 0 and 4 and midpoint 3 it is 6 - 2 = 4, and the quadratic's middle is 0.5 * 4 + 0.25 * 4
        // = 3.
        added.insert(added.end(), {start, mid * 2.0f - (start + end) * 0.5f, end});
        start = end;
      }
    }
    // Checked before anything is stored, so a segment goes in whole or not at all and total stays
    // in step with curves. A zero width or height rejects every segment.
    const bool usable = std::ranges::all_of(added, [&](Vec2 p) { return finite(Vec2{p.x / width, p.y / height}); });
    if (!usable) continue;
    for (const Vec2 p : added) store(p);
    total += m;
  }
  return total;
}

DashResult dash_outline(const BezierPath& path, const Affine& transform, const std::vector<float>& pattern, float offset) {
  DashResult result;
  std::vector<Cubic> cubics;
  std::vector<float> lengths;
  float total = 0.0f;
  for (std::size_t k = 0; k < segment_count(path); ++k) {
    cubics.push_back(transformed(segment(path, k), transform));
    lengths.push_back(estimate_length(cubics.back()));
    total += lengths.back();
  }
  float sum = 0.0f;
  for (const float length : pattern) sum += length;
  if (pattern.empty() || !(total >= 0.001f) || !(sum >= 0.001f)) return result;
  // The walk takes one step per pattern element along the outline; past the dash limit the
  // stroke is drawn whole, before any walking.
  const double steps = (static_cast<double>(total) / sum + 1.0) * static_cast<double>(pattern.size());
  if (steps > 2.0 * kMaxDashes) {
    result.too_many = true;
    return result;
  }

  // A negative offset is wrapped into the pattern: -3 with a sum of 10 starts at phase 7.
  const float phase = offset >= 0.0f ? std::fmod(offset, sum) : sum - std::fmod(-offset, sum);
  std::size_t e = 0;
  bool on = true;
  float acc = 0.0f;
  // Finds the element that contains phase. For pattern {6, 4} and phase 7 it stops at the second
  // element, a gap, with 10 - 7 = 3 left. The bound on e ends the search when phase is NaN, as an
  // infinite offset makes it.
  for (;;) {
    acc += pattern[e % pattern.size()];
    if (phase <= acc || e >= pattern.size()) break;
    ++e;
    on = !on;
  }
  float remaining = acc - phase;

  // Cuts the stretch from start to end out of the outline, where s is the distance at which
  // segment k begins. Distance maps linearly to the curve parameter, so cuts on uneven curves are
  // approximate.
  const auto extract = [&](float start, float end) {
    BezierPath dash;
    float s = 0.0f;
    for (std::size_t k = 0; k < cubics.size(); ++k) {
      const float l = lengths[k];
      if (s < end && start < s + l && l > 0.0f) {
        const float t0 = start > s ? std::clamp((start - s) / l, 0.0f, 1.0f) : 0.0f;
        const float t1 = end < s + l ? std::clamp((end - s) / l, 0.0f, 1.0f) : 1.0f;
        Cubic piece = split_cubic_at(cubics[k], t1).first;
        // The piece already ends at t1, so t0 is rescaled: cutting 0.25 to 0.75 splits the
        // remainder at 1/3.
        if (t0 > 0.001f && t1 > 0.001f) piece = split_cubic_at(piece, t0 / t1).second;
        if (dash.vertices.empty()) {
          dash.vertices.push_back(piece.p0);
          dash.in_tangents.push_back({});
          dash.out_tangents.push_back(piece.p1 - piece.p0);
        } else {
          // The previous piece already stored the shared vertex; only its outgoing tangent is
          // still open.
          dash.out_tangents.back() = piece.p1 - piece.p0;
        }
        dash.vertices.push_back(piece.p3);
        dash.in_tangents.push_back(piece.p2 - piece.p3);
        dash.out_tangents.push_back({});
      }
      s += l;
    }
    if (dash.vertices.size() >= 2) result.dashes.push_back(std::move(dash));
  };

  float d = 0.0f;
  bool first = true;
  // The on flag flips per element instead of following the index, so an odd pattern swaps dashes
  // and gaps on each pass: {5} draws 5 and skips 5. Skipped elements still advance d.
  while (d < total) {
    const float length = first ? remaining : pattern[e % pattern.size()];
    first = false;
    if (on && length > 0.001f) extract(d, std::min(d + length, total));
    ++e;
    on = !on;
    d += length;
  }
  return result;
}

}  // namespace varkel_plugin_animation::renderer_sdf
