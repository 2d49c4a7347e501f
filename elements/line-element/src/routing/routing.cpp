/*
 * Finds a right-angled path for a line between two points around boxes and outlines, with the
 * geometric tests and path measures this rests on. Obstacles near the ends are held in two lists
 * matched by index, as given and enlarged by a clearance. Elbows and Z shapes are tried first,
 * plain and with short legs standing off the bound sides, and the clear ones compete on score. The
 * grid search runs when none is clear or a deviation weight is set. Its path goes through the same
 * shortening and blocking tests, and if that fails the simple shapes get a second pass.
 */
#include <varkel_plugin_line_element/routing.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::routing {
namespace {

using namespace vec_math;

constexpr float kDetourGain = 0.5f;

Route concat(std::span<const Vec2> head, std::span<const Vec2> middle, std::span<const Vec2> tail) {
  Route out;
  out.reserve(head.size() + middle.size() + tail.size());
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), middle.begin(), middle.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// The comparison is strict, so a 45 degree or zero-length segment counts as not horizontal;
// count_turns relies on this two-way split.
bool segment_horizontal(Vec2 a, Vec2 b) { return std::abs(b.y - a.y) < std::abs(b.x - a.x); }

// Twice the signed area of the triangle a, b, p: positive with p to the left of a-b, negative to
// the right, 0 on the line. For a (0, 0), b (10, 0) and p (3, 2) it is 20.
float orient(Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Zero belongs to neither sign, so touching a vertex or running along an edge is no proper
// crossing.
bool opposite_signs(float o1, float o2) { return (o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0); }

// Whether a-b properly crosses some edge of the polygon. Each vertex's side of a-b serves the
// two edges that meet there, so it is worked out once.
bool crosses_an_edge(std::span<const Vec2> polygon, Vec2 a, Vec2 b) {
  // back() needs a non-empty polygon; segment_blocked turns away outlines of fewer than three
  // points before it calls.
  float side_j = orient(a, b, polygon.back());
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const float side_i = orient(a, b, polygon[i]);
    const Vec2 c = polygon[i], d = polygon[j];
    if (opposite_signs(side_i, side_j) && opposite_signs(orient(c, d, a), orient(c, d, b))) return true;
    side_j = side_i;
  }
  return false;
}

// The parity walk's step for one edge pi-pj and the horizontal at y: whether the edge spans y,
// and the x where it meets it.
bool spans(Vec2 pi, Vec2 pj, float y) { return (y < pi.y) != (y < pj.y); }
// Call it only for an edge that spans y: its two y values then differ and the divisor is not zero.
// Since spans counts a vertex exactly at y as not above it, an outline passing through that vertex
// flips the parity once, not twice.
float meets_at(Vec2 pi, Vec2 pj, float y) { return (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x; }

// Whether p or q lies inside the polygon, in one walk of its edges. Where the two share a y, as
// along a row, an edge's span and the x where it meets that y are the same for both, and are
// worked out once; each point's parity comes from the very operations point_in_polygon uses.
bool either_in_polygon(std::span<const Vec2> polygon, Vec2 p, Vec2 q) {
  // Comparing bits makes 0 and -0 different, so they take the separate path; work is shared only
  // where both points would compute the identical value.
  const bool same_y = std::bit_cast<std::uint32_t>(p.y) == std::bit_cast<std::uint32_t>(q.y);
  bool in_p = false, in_q = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2 pi = polygon[i], pj = polygon[j];
    if (spans(pi, pj, p.y)) {
      const float x = meets_at(pi, pj, p.y);
      in_p ^= x > p.x;
      if (same_y) in_q ^= x > q.x;
    }
    if (!same_y && spans(pi, pj, q.y)) in_q ^= meets_at(pi, pj, q.y) > q.x;
  }
  return in_p || in_q;
}

// Plain candidates get no legs added, so their own first and last segments must already leave and
// arrive square to the bound sides. An unbound end sets no condition.
bool valid_legs(std::span<const Vec2> route, std::optional<Side> start_side, std::optional<Side> end_side) {
  if (route.size() < 2) return false;
  if (start_side && !segment_matches_start_leg(*start_side, route[0], route[1])) return false;
  if (end_side && !segment_matches_end_leg(*end_side, route[route.size() - 2], route.back())) return false;
  return true;
}

}  // namespace

// Clips the segment's parameter range 0 to 1 against the box's x and y slabs in turn; what is left
// between enter and leave lies in the box. The half-unit inset lets a segment run along an edge
// without crossing.
bool segment_crosses_aabb(const BoundingBox& box, Vec2 a, Vec2 b) {
  constexpr float kInset = 0.5f;
  const float lo[2] = {box.min.x + kInset, box.min.y + kInset};
  const float hi[2] = {box.max.x - kInset, box.max.y - kInset};
  // A box no more than 1 unit wide or high has nothing left after the inset and is never crossed.
  // The negated form also turns away NaN bounds.
  if (!(lo[0] < hi[0]) || !(lo[1] < hi[1])) return false;
  const float from[2] = {a.x, a.y};
  const float delta[2] = {b.x - a.x, b.y - a.y};
  float enter = 0.0f, leave = 1.0f;
  for (int axis = 0; axis < 2; ++axis) {
    // A segment parallel to this slab would divide by almost zero; it is either outside for its
    // whole length or leaves the range unchanged.
    if (std::abs(delta[axis]) < 1e-6f) {
      if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - from[axis]) / delta[axis];
    float t1 = (hi[axis] - from[axis]) / delta[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  // A segment that first reaches the box at its very end does not count as crossing.
  return enter <= leave && enter < 0.999f;
}

// Grows with the Manhattan distance: 20 units give the minimum of 8, 100 give 25, and from 160 on
// the length steps up from just under 40 to 48.
float leg_length(Vec2 start, Vec2 end) {
  const float d = std::abs(end.x - start.x) + std::abs(end.y - start.y);
  if (d >= 160.0f) return 48.0f;
  return std::clamp(0.25f * d, 8.0f, 48.0f);
}

// Unit vectors pointing out of the box, with y growing upwards; the leg tests below use the same
// directions.
Vec2 side_normal(Side side) {
  switch (side) {
    case Side::Top: return {0, 1};
    case Side::Right: return {1, 0};
    case Side::Bottom: return {0, -1};
    case Side::Left: return {-1, 0};
  }
  return {};
}

// Where the corner would fall within 1 unit of either end, the ends are joined directly, so the
// result has two or three points.
Route simple_elbow(bool horizontal_first, Vec2 a, Vec2 b) {
  const Vec2 c = horizontal_first ? Vec2{b.x, a.y} : Vec2{a.x, b.y};
  if (distance_squared(a, c) >= 1.0f && distance_squared(c, b) >= 1.0f) return {a, c, b};
  return {a, b};
}

// The crossbar sits halfway: from (0, 0) to (100, 40), horizontal first, the bends are (50, 0) and
// (50, 40). Ends that share a coordinate give repeated or collinear points, which simplify_path
// removes.
Route z_shape(bool horizontal_first, Vec2 a, Vec2 b) {
  if (horizontal_first) {
    const float m = (a.x + b.x) / 2.0f;
    return {a, {m, a.y}, {m, b.y}, b};
  }
  const float m = (a.y + b.y) / 2.0f;
  return {a, {a.x, m}, {b.x, m}, b};
}

// Puts a point len out along the normal next to each bound end, leaving the ends themselves in
// place. A point that would lie within 1 unit of its end is not inserted.
void apply_entry_legs_with_len(Route& route, std::optional<Side> start_side, std::optional<Side> end_side,
                               float len) {
  if (route.size() < 2) return;
  if (end_side) {
    const Vec2 last = route.back();
    const Vec2 q = add(last, mul(side_normal(*end_side), len));
    if (distance_squared(q, last) > 1.0f) route.insert(route.end() - 1, q);
  }
  if (start_side) {
    const Vec2 first = route.front();
    const Vec2 q = add(first, mul(side_normal(*start_side), len));
    if (distance_squared(q, first) > 1.0f) route.insert(route.begin() + 1, q);
  }
}

// Drops points in the middle of a straight run, then near-duplicates. Each point is compared with
// the last one kept, not with its old neighbour, so a run of several collinear points collapses at
// once. An overshoot on one line goes too: (0, 0), (10, 0), (4, 0) becomes (0, 0), (4, 0).
Route simplify_path(std::span<const Vec2> route) {
  if (route.size() <= 2) return {route.begin(), route.end()};
  Route kept;
  kept.reserve(route.size());
  kept.push_back(route[0]);
  for (std::size_t i = 1; i + 1 < route.size(); ++i) {
    const Vec2 p = kept.back(), a = route[i], q = route[i + 1];
    const bool vertical = std::abs(p.x - a.x) < 0.5f && std::abs(a.x - q.x) < 0.5f;
    const bool horizontal = std::abs(p.y - a.y) < 0.5f && std::abs(a.y - q.y) < 0.5f;
    if (!vertical && !horizontal) kept.push_back(a);
  }
  kept.push_back(route.back());
  Route out;
  out.reserve(kept.size());
  for (const Vec2 p : kept) {
    // Points closer than half a unit to the previous one are left out, so a route of three or more
    // coincident points comes back as a single point.
    if (out.empty() || distance_squared(p, out.back()) >= 0.25f) out.push_back(p);
  }
  return out;
}

// Counts changes between horizontal and vertical; doubling back along the same axis is not a turn.
std::size_t count_turns(std::span<const Vec2> route) {
  if (route.size() < 3) return 0;
  std::size_t turns = 0;
  for (std::size_t i = 2; i < route.size(); ++i) {
    if (segment_horizontal(route[i - 2], route[i - 1]) != segment_horizontal(route[i - 1], route[i])) ++turns;
  }
  return turns;
}

// Lower is better. Inner segments shorter than 18 cost extra, rising towards 24 as they shrink:
// one of length 6 adds (1 - 6/18) * 24 = 16. The first and last segments are exempt, so short legs
// at the ends are not punished.
float score_path(std::span<const Vec2> route) {
  float length = 0.0f;
  for (std::size_t i = 1; i < route.size(); ++i) length += distance(route[i], route[i - 1]);
  float penalty = 0.0f;
  if (route.size() > 3) {
    for (std::size_t i = 1; i + 2 < route.size(); ++i) {  // segments 1 .. n-3: neither first nor last
      const float len = distance(route[i + 1], route[i]);
      if (len < 18.0f) penalty += std::max((1.0f - len / 18.0f) * 24.0f, 0.0f);
    }
  }
  return length + kTurnCost * static_cast<float>(count_turns(route)) + penalty;
}

// The first segment must run outwards along the side's normal by more than half a unit and drift
// sideways by less than that.
bool segment_matches_start_leg(Side side, Vec2 a, Vec2 b) {
  const Vec2 d = sub(b, a);
  switch (side) {
    case Side::Top: return d.y > 0.5f && std::abs(d.x) < 0.5f;
    case Side::Right: return d.x > 0.5f && std::abs(d.y) < 0.5f;
    case Side::Bottom: return d.y < -0.5f && std::abs(d.x) < 0.5f;
    case Side::Left: return d.x < -0.5f && std::abs(d.y) < 0.5f;
  }
  return false;
}

// The mirror of the start test: the last segment travels against the normal, so a line ending on
// Top must come downwards.
bool segment_matches_end_leg(Side side, Vec2 a, Vec2 b) {
  const Vec2 d = sub(b, a);
  switch (side) {
    case Side::Top: return d.y < -0.5f && std::abs(d.x) < 0.5f;
    case Side::Right: return d.x < -0.5f && std::abs(d.y) < 0.5f;
    case Side::Bottom: return d.y > 0.5f && std::abs(d.x) < 0.5f;
    case Side::Left: return d.x > 0.5f && std::abs(d.y) < 0.5f;
  }
  return false;
}

bool point_on_or_inside_aabb(const BoundingBox& box, Vec2 p) {
  return p.x >= box.min.x - 0.5f && p.x <= box.max.x + 0.5f && p.y >= box.min.y - 0.5f && p.y <= box.max.y + 0.5f;
}

bool point_in_polygon(std::span<const Vec2> polygon, Vec2 p) {
  bool inside = false;
  const std::size_t n = polygon.size();
  // For an empty polygon j wraps around, but the loop body never runs and the answer is false.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 pi = polygon[i], pj = polygon[j];
    if (spans(pi, pj, p.y) && meets_at(pi, pj, p.y) > p.x) inside = !inside;
  }
  return inside;
}

// A box is judged by its bounds, but an obstacle with an outline by the outline alone, so
// enlarging its bounds changes nothing here. Touching or running along a box edge does not block.
bool segment_blocked(const Obstacle& obstacle, Vec2 a, Vec2 b) {
  if (!obstacle.outline) {
    const BoundingBox& box = obstacle.bounds;
    // Boxes assume axis-aligned segments: less than 1 unit of x difference is read as vertical at
    // a.x, anything else as horizontal at a.y.
    if (std::abs(a.x - b.x) < 1.0f) {
      return box.min.x + 0.5f < a.x && a.x < box.max.x - 0.5f && std::max(a.y, b.y) > box.min.y + 0.5f &&
             std::min(a.y, b.y) < box.max.y - 0.5f;
    }
    return box.min.y + 0.5f < a.y && a.y < box.max.y - 0.5f && std::max(a.x, b.x) > box.min.x + 0.5f &&
           std::min(a.x, b.x) < box.max.x - 0.5f;
  }
  const auto& polygon = *obstacle.outline;
  if (polygon.size() < 3) return false;
  // The points tested for being inside sit half a unit in from each end, so an end resting on the
  // outline is not taken for one inside. The crossing test covers segments that pass right through
  // with both ends outside. For a zero-length segment u is (0, 0).
  const Vec2 u = mul(normalize(sub(b, a)), 0.5f);
  return either_in_polygon(polygon, add(a, u), sub(b, u)) || crosses_an_edge(polygon, a, b);
}

// Tests each segment against the enlarged obstacles, except that a proper leg may pass the
// obstacle its end is bound to. Without that exception a line starting on a box's edge would be
// blocked at once by the clearance. window and grown must hold the same obstacles in the same
// order, since the original bounds decide which obstacle an end belongs to.
bool polyline_blocked_with_endpoint_legs(std::span<const Vec2> route, std::span<const Obstacle> window,
                                         std::span<const Obstacle> grown, std::optional<Side> start_side,
                                         std::optional<Side> end_side) {
  if (route.size() < 2) return false;
  const std::size_t last = route.size() - 2;
  const bool start_leg = start_side && segment_matches_start_leg(*start_side, route[0], route[1]);
  const bool end_leg = end_side && segment_matches_end_leg(*end_side, route[last], route[last + 1]);
  const auto in_start = [&](std::size_t i) { return point_on_or_inside_aabb(window[i].bounds, route.front()); };
  const auto in_end = [&](std::size_t i) { return point_on_or_inside_aabb(window[i].bounds, route.back()); };
  for (std::size_t k = 0; k <= last; ++k) {
    for (std::size_t i = 0; i < grown.size(); ++i) {
      if (k == 0 && start_leg && in_start(i)) continue;
      if (k == last && end_leg && in_end(i)) continue;
      if (segment_blocked(grown[i], route[k], route[k + 1])) return true;
    }
  }
  return false;
}

// Shortens a route by replacing stretches with a straight line or single elbow, restarting from
// the front after each success. Every accepted route has fewer points than before, so the loop
// ends.
Route canonicalize_route(std::span<const Vec2> route, std::span<const Obstacle> window,
                         std::span<const Obstacle> grown, std::optional<Side> start_side,
                         std::optional<Side> end_side) {
  Route cur = simplify_path(route);
  if (cur.size() <= 3) return cur;
  // With a bound start the first two points stay fixed, and with a bound end the last two, so the
  // legs survive. With both bound, a route of five points can only have points 1 to 3 replaced.
  const std::size_t lo = start_side ? 1 : 0;
  const std::size_t tail = end_side ? 2 : 1;
  for (;;) {
    const std::size_t m = cur.size();
    const std::size_t turns = count_turns(cur);
    const float score = score_path(cur);
    const std::size_t u = m > tail ? m - tail : 0;
    if (lo + 1 >= u) return cur;
    bool accepted = false;
    for (std::size_t v = lo; v < u && !accepted; ++v) {
      for (std::size_t w = v + 2; w <= u && !accepted; ++w) {
        for (const bool horizontal : {true, false}) {
          const Route e = simplify_path(simple_elbow(horizontal, cur[v], cur[w]));
          // The replacement must have fewer points than the stretch from v to w. Three points can
          // therefore only give way to a straight line; four or more can also give way to an
          // elbow.
          if (e.size() >= w - v + 1) continue;
          Route cand = simplify_path(concat(std::span(cur).first(v), e, std::span(cur).subspan(w + 1)));
          if (polyline_blocked_with_endpoint_legs(cand, window, grown, start_side, end_side)) continue;
          const std::size_t cand_turns = count_turns(cand);
          // Turns come first: a route with more of them is refused however short it is, and with
          // equal turns fewer points win.
          const bool better = cand_turns < turns ||
                              (cand_turns == turns &&
                               (cand.size() < m || (cand.size() == m && score > score_path(cand) + kDetourGain)));
          if (better) {
            cur = std::move(cand);
            accepted = true;
            break;
          }
        }
      }
    }
    if (!accepted) return cur;
  }
}

std::optional<Route> route_orthogonal(std::optional<Side> start_side, std::optional<Side> end_side,
                                      std::span<const Obstacle> obstacles, Vec2 start, Vec2 end) {
  return route_orthogonal_with_options(start_side, end_side, obstacles, start, end, 48.0f, 0.0f);
}

// An empty result means either that no obstacle lies near the ends or that no clear route was
// found; callers cannot tell the two apart.
std::optional<Route> route_orthogonal_with_options(std::optional<Side> start_side, std::optional<Side> end_side,
                                                   std::span<const Obstacle> obstacles, Vec2 start, Vec2 end,
                                                   float max_leg_length, float deviation_weight) {
  if (obstacles.empty()) return std::nullopt;
  const BoundingBox window_box{{std::min(start.x, end.x) - kSearchMargin, std::min(start.y, end.y) - kSearchMargin},
                               {std::max(start.x, end.x) + kSearchMargin, std::max(start.y, end.y) + kSearchMargin}};
  std::vector<Obstacle> window;
  for (const Obstacle& o : obstacles) {
    if (o.bounds.intersects(window_box)) window.push_back(o);
  }
  if (window.empty()) return std::nullopt;
  // window keeps the true bounds for telling which obstacle an end sits on, while this copy, in
  // the same order, is the one routes must avoid.
  std::vector<Obstacle> grown = window;
  for (Obstacle& o : grown) {
    o.bounds.min = {o.bounds.min.x - kClearance, o.bounds.min.y - kClearance};
    o.bounds.max = {o.bounds.max.x + kClearance, o.bounds.max.y + kClearance};
  }
  const auto blocked = [&](std::span<const Vec2> r) {
    return polyline_blocked_with_endpoint_legs(r, window, grown, start_side, end_side);
  };

  float leg = leg_length(start, end);
  std::vector<Route> candidates = {simple_elbow(true, start, end), simple_elbow(false, start, end),
                                   z_shape(true, start, end), z_shape(false, start, end)};
  // This extra candidate uses the full leg length, before the cap below, and a Z whose first
  // stretch runs along the start side's normal.
  if (start_side) {
    Route legged = z_shape(*start_side == Side::Right || *start_side == Side::Left, start, end);
    apply_entry_legs_with_len(legged, start_side, end_side, leg);
    candidates.push_back(simplify_path(legged));
  }
  leg = std::min(leg, std::max(max_leg_length, 1.0f));

  std::optional<Route> best;
  float best_score = std::numeric_limits<float>::infinity();
  bool any_valid = false;
  // Ties keep the earlier candidate, because only a strictly lower score replaces the best.
  const auto offer = [&](Route route) {
    any_valid = true;
    const float score = score_path(route);
    if (score < best_score) {
      best_score = score;
      best = std::move(route);
    }
  };
  for (const Route& candidate : candidates) {
    if (!blocked(candidate) && valid_legs(candidate, start_side, end_side)) offer(candidate);
    Route legged = candidate;
    apply_entry_legs_with_len(legged, start_side, end_side, leg);
    legged = simplify_path(legged);
    if (!blocked(legged)) offer(canonicalize_route(legged, window, grown, start_side, end_side));
  }
  // With a positive weight the grid search runs even if a simple route is valid, and best is kept
  // only as the last resort.
  if (deviation_weight <= 0.0f && any_valid) return best;

  // The search runs between the outer tips of the legs; the true ends are joined on afterwards.
  const Vec2 s_prime = start_side ? add(start, mul(side_normal(*start_side), leg)) : start;
  const Vec2 g_prime = end_side ? add(end, mul(side_normal(*end_side), leg)) : end;
  if (auto path = grid_route::search(grown, s_prime, g_prime, start_side, deviation_weight)) {
    Route route = simplify_path(*path);
    if (start_side && distance(route.front(), start) > 1.0f) route.insert(route.begin(), start);
    if (end_side && distance(route.back(), end) > 1.0f) route.push_back(end);
    // The path's ends may differ slightly from the requested points, so they are overwritten to
    // make the line meet its anchors exactly.
    route.front() = start;
    route.back() = end;
    route = canonicalize_route(route, window, grown, start_side, end_side);
    if (!blocked(route)) return route;
  }

  std::optional<Route> fallback;
  float fallback_score = std::numeric_limits<float>::infinity();
  // Unlike the first pass, this one shortens before testing: a legged route that was blocked may
  // become clear once a stretch is replaced.
  for (const Route& candidate : candidates) {
    Route legged = candidate;
    apply_entry_legs_with_len(legged, start_side, end_side, leg);
    Route canonical = canonicalize_route(legged, window, grown, start_side, end_side);
    if (blocked(canonical)) continue;
    const float score = score_path(canonical);
    if (score < fallback_score) {
      fallback_score = score;
      fallback = std::move(canonical);
    }
  }
  return fallback ? fallback : best;
}

}  // namespace varkel_plugin_line_element::routing
