/*
 * Picks the sides at which a curve leaves and enters its bound targets, together with the points
 * and handles to use. Each pair of allowed sides is resolved to end points through the anchors,
 * and several shapes between them are scored: fewest boxes crossed, then the smallest entry angle
 * penalty, then the shortest length. Curves are sampled into straight pieces, which serve both the
 * crossing test and the length. A later candidate must be strictly better, so the order of sides
 * and shapes settles ties.
 */
#include <varkel_plugin_line_element/curve_sides.hpp>

#include <array>
#include <cmath>

#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::curve_sides {
namespace {

using namespace vec_math;
using anchors::LineBindingEnd;

// Both the length assumed for a missing handle and the least length of a turned one.
constexpr float kHandleLength = 48.0f;
constexpr float kCos45 = 0.7071068f;
constexpr std::array<Side, 4> kAllSides = {Side::Top, Side::Right, Side::Bottom, Side::Left};

Vec2 unit(Vec2 v) { return normalize(v); }

// The sides an end tries: its own when fixed, all four when automatic, a placeholder when
// unbound (which then takes part in no penalty).
std::vector<Side> sides_for(const std::optional<LineBindingEnd>& end) {
  // One placeholder keeps the nested loops running for the bound end; it is also the side reported
  // for the unbound end.
  if (!end) return {Side::Right};
  if (binding::is_fixed(end->anchor)) return {end->side};
  return {kAllSides.begin(), kAllSides.end()};
}

struct Score {
  int hits = 0;
  float penalty = 0.0f;
  float length = 0.0f;

  // Strictly lexicographic: a length of 500 without hits beats a length of 10 with one hit. Equal
  // scores are not better, which keeps the earlier candidate.
  [[nodiscard]] bool better_than(const Score& other) const {
    if (hits != other.hits) return hits < other.hits;
    if (penalty != other.penalty) return penalty < other.penalty;
    return length < other.length;
  }
};

}  // namespace

// The direction of travel at an end, not normalized. A handle shorter than about 0.001 has no
// usable direction, so the neighbouring point decides instead; fewer than two points give zero.
Vec2 polyline_endpoint_tangent(std::span<const Vec2> points, const HandleList* handles, bool at_start) {
  const std::size_t n = points.size();
  if (n < 2) return {};
  if (at_start) {
    if (handles != nullptr && !handles->empty() && (*handles)[0].out_handle &&
        length_squared(*(*handles)[0].out_handle) > 1e-6f) {
      return *(*handles)[0].out_handle;
    }
    return sub(points[1], points[0]);
  }
  if (handles != nullptr && n - 1 < handles->size() && (*handles)[n - 1].in_handle &&
      length_squared(*(*handles)[n - 1].in_handle) > 1e-6f) {
    // The in handle points back from the last point, so it is negated to give the direction of
    // travel.
    return neg(*(*handles)[n - 1].in_handle);
  }
  return sub(points[n - 1], points[n - 2]);
}

// A cubic segment adds 12 samples and a straight one only its end, as its start is already there.
// Three points with one cubic and one straight segment give 1 + 12 + 1 = 14 samples.
std::vector<Vec2> sample_polyline_points(std::span<const Vec2> points, const HandleList* handles) {
  if (points.size() < 2) return {points.begin(), points.end()};
  std::vector<Vec2> samples;
  samples.push_back(points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (const auto controls = coords::segment_controls(points, handles, i, i + 1)) {
      for (int k = 1; k <= 12; ++k) {
        samples.push_back(
            curve::evaluate_bezier(static_cast<float>(k) / 12.0f, points[i], controls->c1, controls->c2, points[i + 1]));
      }
    } else {
      samples.push_back(points[i + 1]);
    }
  }
  return samples;
}

// Sums the chords between samples, so a bent segment comes out slightly short; good enough to rank
// candidates.
float polyline_length_estimate(std::span<const Vec2> points, const HandleList* handles) {
  const auto samples = sample_polyline_points(points, handles);
  float total = 0.0f;
  for (std::size_t i = 1; i < samples.size(); ++i) total += distance(samples[i], samples[i - 1]);
  return total;
}

bool segment_crosses_bounds(const BoundingBox& box, Vec2 a, Vec2 b) {
  // Shrinking by 0.5 keeps a line that touches or runs along the edge from counting as a hit. A
  // box less than 1 wide or high has nothing left and is never crossed.
  const float min_x = box.min.x + 0.5f, max_x = box.max.x - 0.5f;
  const float min_y = box.min.y + 0.5f, max_y = box.max.y - 0.5f;
  if (!(min_x <= max_x) || !(min_y <= max_y)) return false;
  // Both ends beyond one side: the slabs below would find no entry before 0.999 either, as
  // long as no difference or quotient they form can overflow.
  const auto plain = [](float v) { return std::abs(v) < 1e18f; };
  if (plain(a.x) && plain(a.y) && plain(b.x) && plain(b.y) && plain(min_x) && plain(max_x) && plain(min_y) &&
      plain(max_y) &&
      ((a.x < min_x && b.x < min_x) || (a.x > max_x && b.x > max_x) || (a.y < min_y && b.y < min_y) ||
       (a.y > max_y && b.y > max_y))) {
    return false;
  }
  // The part of the segment, as fractions of its length, that lies within the slabs tested so far.
  // For a box with x in 0..100, a segment from x = -100 to 100 gives 100.5/200 = 0.5025 to
  // 199.5/200 = 0.9975.
  float lo = 0.0f, hi = 1.0f;
  const auto slab = [&](float from, float to, float min, float max) {
    const float d = to - from;
    // Nearly parallel to this slab: it is inside for its whole length or not at all, and dividing
    // by d would blow up.
    if (std::abs(d) < 1e-6f) return min <= from && from <= max;
    const float t0 = (min - from) / d, t1 = (max - from) / d;
    lo = std::max(lo, std::max(std::min(t0, t1), 0.0f));
    hi = std::min(hi, std::min(std::max(t0, t1), 1.0f));
    return lo <= hi;
  };
  if (!slab(a.x, b.x, min_x, max_x)) return false;
  if (!slab(a.y, b.y, min_y, max_y)) return false;
  // Entering only in the last thousandth counts as arriving at the box, not crossing it. A segment
  // that starts inside has lo = 0 and does cross.
  return lo < 0.999f;
}

bool polyline_intersects_bounds_with_handles(std::span<const Vec2> points, const HandleList* handles,
                                             const BoundingBox& box) {
  const auto samples = sample_polyline_points(points, handles);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (segment_crosses_bounds(box, samples[i - 1], samples[i])) return true;
  }
  return false;
}

// One step of Liang–Barsky clipping: a negative p may raise the entry, a positive one may lower
// the exit, and false means that nothing is left. From 0..1, p = 10 with q = 5 lowers the exit to
// 0.5. On false the interval is unchanged.
bool clip_interval_step(float& entry, float& exit, float p, float q) {
  if (std::abs(p) < 1e-6f) return q >= 0.0f;
  const float r = q / p;
  if (p < 0.0f) {
    if (r > exit) return false;
    if (r > entry) entry = r;
  } else {
    if (r < entry) return false;
    if (r < exit) exit = r;
  }
  return true;
}

std::optional<CurveSideChoice> choose_best_curve_sides_preview(const CurveSideInput& in, const anchors::VoskWorld& world,
                                                               const anchors::PreviewState& preview) {
  // A search needs at least one bound end that is free to change sides; the checks down to the
  // empty points return none when both ends are fixed, or one is fixed and the other unbound.
  if (!in.start && !in.end) return std::nullopt;
  const bool start_fixed = in.start && binding::is_fixed(in.start->anchor);
  const bool end_fixed = in.end && binding::is_fixed(in.end->anchor);
  if (start_fixed && end_fixed) return std::nullopt;
  if ((start_fixed && !in.end) || (end_fixed && !in.start)) return std::nullopt;
  if (in.points.empty()) return std::nullopt;

  // Handles are turned only at a bound end with a known transform, since the side's normal comes
  // from it.
  const bool start_handle = in.start_transform && in.start;
  const bool end_handle = in.end_transform && in.end;
  std::optional<CurveSideChoice> best;
  Score best_score;
  std::vector<Vec2> points(in.points.begin(), in.points.end());
  const std::size_t last = points.size() - 1;

  const auto evaluate = [&](std::span<const Vec2> pts, const HandleList* handles, Vec2 start_tangent,
                            Vec2 end_tangent, std::optional<Side> s, std::optional<Side> e, Side s_out, Side e_out) {
    Score score;
    // Each box counts once however often it is crossed, so hits stay within 0 to 2.
    if (in.start_bounds && polyline_intersects_bounds_with_handles(pts, handles, *in.start_bounds)) ++score.hits;
    if (in.end_bounds && polyline_intersects_bounds_with_handles(pts, handles, *in.end_bounds)) ++score.hits;
    score.penalty = anchors::entry_angle_penalty(s, in.start_transform, start_tangent) +
                    anchors::entry_angle_penalty(e, in.end_transform, end_tangent);
    score.length = polyline_length_estimate(pts, handles);
    if (!best || score.better_than(best_score)) {
      // Copies the points and handles, because the callers reuse or drop theirs after the call.
      best = CurveSideChoice{{pts.begin(), pts.end()},
                             handles ? std::optional<HandleList>(*handles) : std::nullopt, s_out, e_out};
      best_score = score;
    }
  };

  // With two automatic ends, a handle list and both boxes, this scores 16 side pairs of 14 shapes
  // each, 224 in all, so work added inside is multiplied accordingly.
  for (const Side s : sides_for(in.start)) {
    for (const Side e : sides_for(in.end)) {
      Vec2 p0 = in.current_start, p1 = in.current_end;
      if (in.start) {
        const auto resolved = anchors::resolve_anchor_for_side(*in.start, world, preview, s);
        // An end that cannot be resolved abandons the whole search, even if a candidate was
        // already found.
        if (!resolved) return std::nullopt;
        p0 = *resolved;
      }
      if (in.end) {
        const auto resolved = anchors::resolve_anchor_for_side(*in.end, world, preview, e);
        if (!resolved) return std::nullopt;
        p1 = *resolved;
      }
      // Only the ends change from pair to pair; the inner points keep their places.
      points.front() = p0;
      points.back() = p1;
      // The placeholder side of an unbound end must not be penalized, so it is passed as none
      // here.
      const std::optional<Side> s_penalty = in.start ? std::optional<Side>(s) : std::nullopt;
      const std::optional<Side> e_penalty = in.end ? std::optional<Side>(e) : std::nullopt;
      const Vec2 n_s = start_handle ? anchors::world_side_normal(s, *in.start_transform) : Vec2{};
      const Vec2 n_e = end_handle ? anchors::world_side_normal(e, *in.end_transform) : Vec2{};

      const auto score_handles = [&](const HandleList* handles) {
        evaluate(points, handles, polyline_endpoint_tangent(points, handles, true),
                 polyline_endpoint_tangent(points, handles, false), s_penalty, e_penalty, s, e);
      };

      // A: the current handles, turned towards the sides where they leave at a steep angle.
      if (in.handles != nullptr) {
        HandleList a = *in.handles;
        if (start_handle && !a.empty()) {
          auto& out = a.front().out_handle;
          // A missing handle is judged as if it lay along the normal, so it normally passes the
          // test and stays missing.
          const Vec2 c = out ? *out : mul(n_s, kHandleLength);
          const Vec2 u = unit(c);
          if (length_squared(u) <= 1e-6f || std::abs(dot(u, n_s)) < kCos45) {
            // Turning keeps the length if it is at least 48: for the normal (1, 0), a handle (30,
            // 40) has a cosine of 0.6, below 0.7071, and becomes (50, 0).
            out = mul(n_s, std::max(length(c), kHandleLength));
          }
        }
        if (end_handle && last < a.size()) {
          auto& inh = a[last].in_handle;
          const Vec2 c = inh ? *inh : mul(n_e, -kHandleLength);
          const Vec2 d = unit(neg(c));
          if (length_squared(d) <= 1e-6f || std::abs(dot(d, n_e)) < kCos45) {
            inh = mul(neg(n_e), std::max(length(c), kHandleLength));
          }
        }
        score_handles(&a);
        // B: handles of fixed lengths along the side normals.
        if (!in.handles->empty()) {
          for (const float len : {48.0f, 96.0f, 144.0f, 192.0f}) {
            // Starts again from the given handles, not from the turned ones of A, and leaves those
            // of inner points alone.
            HandleList b = *in.handles;
            if (start_handle) b.front().out_handle = mul(n_s, len);
            if (end_handle && last < b.size()) b[last].in_handle = mul(neg(n_e), len);
            score_handles(&b);
          }
        }
      } else {
        score_handles(nullptr);
      }
      // C: straight.
      score_handles(nullptr);

      // Detours around each given box, through the midpoint's row or column.
      const Vec2 m = mul(add(p0, p1), 0.5f);
      for (const auto& box : {in.start_bounds, in.end_bounds}) {
        if (!box) continue;
        // Each detour point lies 48 outside one edge: a box with x in 0..100 gives the columns -48
        // and 148 at the midpoint's height.
        const Vec2 detours[] = {{box->min.x - 48.0f, m.y}, {box->max.x + 48.0f, m.y},
                                {m.x, box->min.y - 48.0f}, {m.x, box->max.y + 48.0f}};
        for (const Vec2 d : detours) {
          // A detour replaces the whole path, inner points and handles included, so the chosen
          // route can have a different point count from the input.
          const std::array<Vec2, 3> path = {p0, d, p1};
          evaluate(path, nullptr, sub(d, p0), sub(p1, d), s_penalty, e_penalty, s, e);
        }
      }
    }
  }
  return best;
}

}  // namespace varkel_plugin_line_element::curve_sides
