/*
 * Measures, repairs and tidies connector paths made of horizontal and vertical segments, held as
 * plain lists of points. No state is kept between calls: a path is either measured, rewritten in
 * place or returned as a new list. An end may carry a side and a transform, which together give
 * the outward normal its first segment, the leg, is checked against. The fullest sequence is in
 * finalize_entry_legs: legs are rebuilt first, then a symmetric shape is tried for facing sides,
 * and otherwise the path is squared up, simplified and relieved of small stairs. Legs must come
 * before squaring up, because rebuilding them can leave diagonals.
 */
#include <varkel_plugin_line/ortho_paths.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>

#include <varkel_plugin_line/geometry_helpers.hpp>

namespace varkel_plugin_line::ortho_paths {
namespace {

using varkel_plugin_line_element::anchors::world_side_normal;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
float distance_squared(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}
float cross(Vec2 u, Vec2 v) { return u.x * v.y - u.y * v.x; }
float sign_of(float v) { return v < 0.0f ? -1.0f : 1.0f; }

std::ptrdiff_t at(std::size_t i) { return static_cast<std::ptrdiff_t>(i); }

// Only for a path with points.
BoundingBox box_of(std::span<const Vec2> path) {
  const auto extent = geometry_helpers::polyline_bounds(path);
  return {extent->first, extent->second};
}

// Keeps a point only when it lies farther than 0.5 from the last kept one. Both ends sit on
// their elements: the last point takes the place of the kept point it is merged into.
Path merge_close(std::span<const Vec2> path) {
  Path out;
  for (const Vec2 p : path) {
    if (out.empty() || distance_squared(p, out.back()) > 0.25f) out.push_back(p);
  }
  // With points (0,0), (10,0), (10.3,0) the last one is only 0.3 from its predecessor and was
  // dropped, so (10,0) is overwritten and the result ends exactly at (10.3,0). When everything
  // merged into the first point, the end is appended instead, so a path of two or more points
  // never shrinks below two.
  if (path.size() > 1) {
    if (out.size() == 1) {
      out.push_back(path.back());
    } else {
      out.back() = path.back();
    }
  }
  return out;
}

bool axis_aligned(Vec2 a, Vec2 b) { return std::abs(b.x - a.x) < 0.5f || std::abs(b.y - a.y) < 0.5f; }

// The point `leg` out of `from` along the side's axis only.
Vec2 leg_point(Vec2 from, Side side, Vec2 normal, float leg) {
  // The other component of the normal is dropped, so on a rotated element the leg comes out
  // shorter than `leg`: normal (0.6,-0.8) on a top side with leg 10 moves y by -8 and leaves x
  // alone.
  return is_vertical_side(side) ? Vec2{from.x, from.y + normal.y * leg} : Vec2{from.x + normal.x * leg, from.y};
}

// Tells whether segments ab and cd cross or touch, using the sign of cross products to see on
// which side of one segment the other's ends lie. For (0,0)-(10,0) against (5,-5)-(5,5) the first
// pair is -50 and 50 and the second 50 and -50, so both are opposite and the segments cross.
bool pair_crosses(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  // Segments that share an end, to within 0.5, do not count as crossing; otherwise two lines
  // meeting at one anchor would be reported.
  if (distance_squared(a, c) <= 0.25f || distance_squared(a, d) <= 0.25f || distance_squared(b, c) <= 0.25f ||
      distance_squared(b, d) <= 0.25f) {
    return false;
  }
  const float o1 = cross(sub(b, a), sub(c, a)), o2 = cross(sub(b, a), sub(d, a));
  const float o3 = cross(sub(d, c), sub(a, c)), o4 = cross(sub(d, c), sub(b, c));
  const auto opposite = [](float p, float q) { return (p > 0.5f && q < -0.5f) || (p < -0.5f && q > 0.5f); };
  if (opposite(o1, o2) && opposite(o3, o4)) return true;
  // Touching case: an end of one segment lies on the other. point_on_segment only tests a bounding
  // box, so the near-zero cross product has to establish first that the point is on the line.
  return (std::abs(o1) <= 0.5f && point_on_segment(c, a, b)) || (std::abs(o2) <= 0.5f && point_on_segment(d, a, b)) ||
         (std::abs(o3) <= 0.5f && point_on_segment(a, c, d)) || (std::abs(o4) <= 0.5f && point_on_segment(b, c, d));
}

// One stair at the start (or end) collapsed when that is accepted; true when it was.
bool try_remove_endpoint_stair(Path& path, bool at_start, std::optional<Side> side, std::span<const BoundingBox> boxes) {
  // Looks at the four points nearest the chosen end. For (0,0), (0,20), (10,20), (10,50), (80,50)
  // at the start, the elbow becomes (0,50); (10,50) then falls out as collinear, and three turns
  // become one at the same length.
  const std::size_t n = path.size();
  if (n < 4) return false;
  const std::size_t base = at_start ? 0 : n - 4;
  const Vec2 p0 = path[base], p1 = path[base + 1], p2 = path[base + 2], p3 = path[base + 3];
  const auto s1 = stair_segment(p0, p1), s2 = stair_segment(p1, p2), s3 = stair_segment(p2, p3);
  if (!s1 || !s2 || !s3) return false;
  // A stair is two parallel runs joined by a perpendicular step of at most 32.
  if (s1->vertical != s3->vertical || s2->vertical == s1->vertical || s2->length > 32.0f) return false;
  // Signs are 1 or -1, so they differ by 0 or 2; this demands that both runs head the same way and
  // leaves U shapes alone.
  if (std::abs(s1->sign - s3->sign) > 1.0f) return false;
  // The leg that touches the endpoint keeps its axis.
  const Vec2 elbow = (at_start == s1->vertical) ? Vec2{p0.x, p3.y} : Vec2{p3.x, p0.y};
  // A leg on the wrong axis for the element's side would run along the edge instead of away from
  // it. An elbow within 1 of the endpoint gives no segment and is refused here too.
  if (side) {
    const auto leg = at_start ? stair_segment(p0, elbow) : stair_segment(elbow, p3);
    if (!leg || leg->vertical != is_vertical_side(*side)) return false;
  }
  Path next(path.begin(), path.begin() + at(base));
  next.push_back(p0);
  // An elbow almost on top of p0 or p3 adds nothing but a tiny segment, so the two are joined
  // directly.
  if (distance_squared(elbow, p0) > 1.0f && distance_squared(elbow, p3) > 1.0f) next.push_back(elbow);
  next.push_back(p3);
  next.insert(next.end(), path.begin() + at(base + 4), path.end());
  remove_collinear_ortho(next);
  if (!boxes.empty() && count_obstacle_intersections(next, boxes) > count_obstacle_intersections(path, boxes)) {
    return false;
  }
  // Accepted only with fewer turns, or with a length more than 1 shorter. The length margin keeps
  // rounding noise from counting as a gain.
  if (orthogonal_turn_count(next) >= orthogonal_turn_count(path) && !(path_length(path) > path_length(next) + 1.0f)) {
    return false;
  }
  path = std::move(next);
  return true;
}

}  // namespace

// A segment fails only when both of its deltas exceed the tolerance. A path with fewer than two
// points has no segments and passes.
bool is_axis_aligned(std::span<const Vec2> path, float tolerance) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (std::abs(path[i + 1].x - path[i].x) > tolerance && std::abs(path[i + 1].y - path[i].y) > tolerance) return false;
  }
  return true;
}

bool is_vertical_side(Side side) { return side == Side::Top || side == Side::Bottom; }

bool is_opposite_pair(Side start, Side end) {
  return (start == Side::Top && end == Side::Bottom) || (start == Side::Bottom && end == Side::Top) ||
         (start == Side::Right && end == Side::Left) || (start == Side::Left && end == Side::Right);
}

// Counts changes between horizontal and vertical, so a path that doubles back on the same axis
// adds no turn. A diagonal is classed by its larger delta, and equal deltas count as horizontal.
int orthogonal_turn_count(std::span<const Vec2> path) {
  int turns = 0;
  std::optional<bool> previous_vertical;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const float dx = path[i + 1].x - path[i].x, dy = path[i + 1].y - path[i].y;
    // Segments of length 0.01 or less have no dependable direction; skipping them without touching
    // previous_vertical compares the segments on either side of them.
    if (dx * dx + dy * dy <= 1e-4f) continue;
    const bool vertical = std::abs(dx) < std::abs(dy);
    if (previous_vertical && *previous_vertical != vertical) ++turns;
    previous_vertical = vertical;
  }
  return turns;
}

float path_length(std::span<const Vec2> path) {
  float total = 0.0f;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) total += std::sqrt(distance_squared(path[i], path[i + 1]));
  return total;
}

// Tests the bounding box of ab grown by 0.5. That equals being on the segment only when ab lies on
// an axis; for a diagonal the caller must check collinearity itself, as pair_crosses does.
bool point_on_segment(Vec2 p, Vec2 a, Vec2 b) {
  return p.x >= std::min(a.x, b.x) - 0.5f && p.x <= std::max(a.x, b.x) + 0.5f && p.y >= std::min(a.y, b.y) - 0.5f &&
         p.y <= std::max(a.y, b.y) + 0.5f;
}

// The result is the number of boxes hit, not of crossings: a box counts once however many segments
// run through it. The box around the whole path rules out distant boxes before any segment is
// tested.
int count_obstacle_intersections(std::span<const Vec2> path, std::span<const BoundingBox> boxes) {
  if (path.empty()) return 0;
  const BoundingBox own = box_of(path);
  int count = 0;
  for (const BoundingBox& box : boxes) {
    if (!box.intersects(own)) continue;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      if (segment_crosses_bounds_inset(box, path[i], path[i + 1])) {
        ++count;
        break;
      }
    }
  }
  return count;
}

int count_line_crossings(std::span<const Vec2> path, std::span<const OtherLine> others) {
  if (path.empty()) return 0;
  BoundingBox grown = box_of(path);
  // The margin exceeds the 0.5 tolerance of pair_crosses, so a line that only just touches the
  // path is not thrown out by the bounds test.
  grown.min = {grown.min.x - 8.0f, grown.min.y - 8.0f};
  grown.max = {grown.max.x + 8.0f, grown.max.y + 8.0f};
  int count = 0;
  for (const OtherLine& other : others) {
    if (!other.bounds.intersects(grown)) continue;
    // The lambda lets the first hit leave both loops at once, and each other line adds at most 1
    // to the count.
    const auto crosses = [&] {
      for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        for (std::size_t j = 0; j + 1 < other.points.size(); ++j) {
          if (pair_crosses(path[i], path[i + 1], other.points[j], other.points[j + 1])) return true;
        }
      }
      return false;
    };
    if (crosses()) ++count;
  }
  return count;
}

// Breaks diagonals with an elbow, horizontal part first: (0,0) to (10,20) gains (10,0). A segment
// with either delta at 0.5 or less is left as it is, so small offsets survive.
void force_orthogonal(Path& path) {
  std::size_t i = 0;
  while (i + 1 < path.size()) {
    const Vec2 a = path[i], b = path[i + 1];
    if (std::abs(b.x - a.x) > 0.5f && std::abs(b.y - a.y) > 0.5f) {
      path.insert(path.begin() + at(i + 1), Vec2{b.x, a.y});
      // Steps over the elbow to b, since the new segment from elbow to b is already vertical.
      i += 2;
    } else {
      ++i;
    }
  }
}

// Drops a middle point when it and both neighbours agree in x or in y to within 1 between
// neighbours. This also removes a reversal: (0,0), (50,0), (20,0) becomes (0,0), (20,0). The two
// ends are never erased.
void remove_collinear_ortho(Path& path) {
  std::size_t i = 1;
  while (path.size() > 2 && i + 1 < path.size()) {
    const Vec2 a = path[i - 1], b = path[i], c = path[i + 1];
    const bool same_x = std::abs(a.x - b.x) < 1.0f && std::abs(b.x - c.x) < 1.0f;
    const bool same_y = std::abs(a.y - b.y) < 1.0f && std::abs(b.y - c.y) < 1.0f;
    if (same_x || same_y) {
      // The point before now has a new neighbour and may have become collinear itself.
      path.erase(path.begin() + at(i));
      i = std::max<std::size_t>(i - 1, 1);
    } else {
      ++i;
    }
  }
}

Path orthogonalize_with_inserts(std::span<const Vec2> path, std::optional<Side> start_side,
                                std::optional<Side> end_side) {
  if (path.size() < 2) return {path.begin(), path.end()};
  Path out{path.front()};
  const std::size_t segments = path.size() - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec2 a = path[i], b = path[i + 1];
    // Without a side to follow, the elbow is placed so that the longer axis is travelled first.
    bool vertical_first = std::abs(b.x - a.x) < std::abs(b.y - a.y);
    // The sides override that choice for the outer segments. In a path of a single segment both
    // rules apply and the end side, set last, wins.
    if (i == 0 && start_side) vertical_first = is_vertical_side(*start_side);
    // The end follows the start's rule rather than its mirror; callers rebuild the legs next.
    if (i + 1 == segments && end_side) vertical_first = is_vertical_side(*end_side);
    if (std::abs(b.x - a.x) > 0.5f && std::abs(b.y - a.y) > 0.5f) {
      const Vec2 elbow = vertical_first ? Vec2{a.x, b.y} : Vec2{b.x, a.y};
      if (distance_squared(elbow, a) > 0.25f) out.push_back(elbow);
    }
    out.push_back(b);
  }
  return merge_close(out);
}

// Works in two passes over a merged copy: first single points that add nothing, then detours of
// two points. A kept leg shields the point next to that end from both passes, because it decides
// how the path leaves the element.
Path simplify_orthogonal_path(std::span<const Vec2> path, bool keep_start_leg, bool keep_end_leg) {
  Path out = merge_close(path);
  const auto redundant = [](Vec2 a, Vec2 b, Vec2 c) {
    // The first two tests look only at a and c: if those already share an axis, b is a detour
    // wherever it lies. The last two allow a drift of up to 0.5 per step, which can add up to more
    // than 0.5 from a to c.
    return std::abs(a.x - c.x) <= 0.5f || std::abs(a.y - c.y) <= 0.5f ||
           (std::abs(a.x - b.x) <= 0.5f && std::abs(b.x - c.x) <= 0.5f) ||
           (std::abs(a.y - b.y) <= 0.5f && std::abs(b.y - c.y) <= 0.5f);
  };
  // Repeats until a full pass removes nothing, since a removal gives points new neighbours.
  for (bool removed = true; removed && out.size() >= 3;) {
    removed = false;
    std::size_t i = 1;
    while (i + 1 < out.size()) {
      const bool kept = (keep_start_leg && i == 1) || (keep_end_leg && i == out.size() - 2);
      if (!kept && redundant(out[i - 1], out[i], out[i + 1])) {
        out.erase(out.begin() + at(i));
        removed = true;
        i = std::max<std::size_t>(i - 1, 1);
      } else {
        ++i;
      }
    }
  }
  // Takes windows of four points. In (0,0), (0,10), (50,10), (50,0) the outer two share y, so the
  // middle two go and a straight run is left. With both legs kept, a path needs at least six
  // points before a window qualifies.
  for (bool removed = true; removed && out.size() >= 4;) {
    removed = false;
    std::size_t n = 0;
    while (n + 3 < out.size()) {
      if (keep_start_leg && n == 0) {
        ++n;
        continue;
      }
      // This window would erase the second-last point, which is the end's leg.
      if (keep_end_leg && n + 3 >= out.size() - 1) break;
      if (std::abs(out[n].x - out[n + 3].x) <= 0.5f || std::abs(out[n].y - out[n + 3].y) <= 0.5f) {
        out.erase(out.begin() + at(n + 1), out.begin() + at(n + 3));
        removed = true;
        // Steps back one window, because the erase changed the last point of the one before.
        n = n > 0 ? n - 1 : 0;
      } else {
        ++n;
      }
    }
  }
  return out;
}

// The leg length wanted at the ends. Facing sides share the gap between them: 100 apart gives 45
// each, which leaves 10 for the cross leg, while 20 apart gives 9, raised to 10. Other pairs get
// 60. For facing sides the path must not be empty.
float required_entry_clearance(std::span<const Vec2> path, Side start_side, Side end_side) {
  if (!is_opposite_pair(start_side, end_side)) return 60.0f;
  const Vec2 first = path.front(), last = path.back();
  const float distance = is_vertical_side(start_side) ? std::abs(last.y - first.y) : std::abs(last.x - first.x);
  return std::clamp(0.45f * distance, 10.0f, 60.0f);
}

bool has_required_entry_clearance(std::span<const Vec2> path, Side start_side,
                                  const std::optional<Transform>& start_transform, Side end_side,
                                  const std::optional<Transform>& end_transform) {
  if (path.size() < 2) return false;
  // One unit of slack, so a leg widened to the exact clearance does not fail on rounding.
  const float c = required_entry_clearance(path, start_side, end_side) - 1.0f;
  const std::size_t n = path.size();
  const bool start_fine =
      !start_transform || dot(sub(path[1], path[0]), world_side_normal(start_side, *start_transform)) >= c;
  const bool end_fine =
      !end_transform || dot(sub(path[n - 2], path[n - 1]), world_side_normal(end_side, *end_transform)) >= c;
  return start_fine && end_fine;
}

void expand_short_entry_corridors(Path& path, Side start_side, const std::optional<Transform>& start_transform,
                                  Side end_side, const std::optional<Transform>& end_transform) {
  // The leg point of a two-point path is the other end, which stays on its element.
  if (path.size() < 3) return;
  // Taken once, before any point moves, so both ends are widened to the same clearance.
  const float c = required_entry_clearance(path, start_side, end_side);
  const std::size_t n = path.size();
  // Lengthens the leg from `end` to `leg`; `follower` moves along when it sits at the leg's depth.
  const auto widen = [&](std::size_t end, std::size_t leg, std::optional<std::size_t> follower, Vec2 normal) {
    const float d = dot(sub(path[leg], path[end]), normal);
    // Leaves alone a leg that is long enough and one that points inward. With d 20, c 45 and
    // normal (1,0), the leg point moves 25 to the right.
    if (!(d >= -0.001f && d < c - 0.001f)) return;
    const Vec2 delta{normal.x * (c - d), normal.y * (c - d)};
    const Vec2 old_leg = path[leg];
    path[leg] = {old_leg.x + delta.x, old_leg.y + delta.y};
    // Moving the follower too keeps the segment after the leg perpendicular to it; otherwise
    // widening would tilt that segment into a diagonal.
    if (follower && std::abs(dot(sub(path[*follower], old_leg), normal)) <= 0.001f) {
      path[*follower] = {path[*follower].x + delta.x, path[*follower].y + delta.y};
    }
  };
  const bool four = n >= 4;
  if (start_transform) {
    widen(0, 1, four ? std::optional<std::size_t>(2) : std::nullopt, world_side_normal(start_side, *start_transform));
  }
  if (end_transform) {
    widen(n - 1, n - 2, four ? std::optional<std::size_t>(n - 3) : std::nullopt,
          world_side_normal(end_side, *end_transform));
  }
}

// Requires more than 0.5 of travel along the outward normal at both ends. An end that lacks its
// side or its transform is not tested.
bool endpoint_legs_leave_outward(std::span<const Vec2> path, std::optional<Side> start_side,
                                 const std::optional<Transform>& start_transform, std::optional<Side> end_side,
                                 const std::optional<Transform>& end_transform) {
  if (path.size() < 2) return false;
  const std::size_t n = path.size();
  if (start_side && start_transform &&
      !(dot(sub(path[1], path[0]), world_side_normal(*start_side, *start_transform)) > 0.5f)) {
    return false;
  }
  if (end_side && end_transform &&
      !(dot(sub(path[n - 2], path[n - 1]), world_side_normal(*end_side, *end_transform)) > 0.5f)) {
    return false;
  }
  return true;
}

// Replaces the points next to the ends with fresh leg points. They are joined straight to whatever
// interior points remain, so the result may hold diagonals and callers square it up afterwards.
void enforce_entry_legs(Path& path, std::optional<Side> start_side, const std::optional<Transform>& start_transform,
                        std::optional<Side> end_side, const std::optional<Transform>& end_transform) {
  const std::size_t n = path.size();
  if (n < 2) return;
  const float leg_length =
      start_side && end_side ? required_entry_clearance(path, *start_side, *end_side) : 60.0f;
  // A segment already on an axis gives up its far point to the new leg.
  const std::size_t s = start_side && n > 2 && axis_aligned(path[0], path[1]) ? 2 : 1;
  const std::size_t m = end_side && n > 2 && axis_aligned(path[n - 2], path[n - 1]) ? n - 2 : n - 1;
  const auto leg = [&](Vec2 from, Vec2 toward, Side side, const Transform& transform) -> std::optional<Vec2> {
    const Vec2 normal = world_side_normal(side, transform);
    const float d = dot(sub(toward, from), normal);
    // The leg stops level with the next point if that lies nearer than leg_length: 25 ahead with a
    // length of 60 gives 25. If the point lies behind the side, the full length is used so that
    // the path can turn clear of the element.
    const Vec2 p = leg_point(from, side, normal, d > 0.001f ? std::min(leg_length, d) : leg_length);
    if (distance_squared(p, from) > 1e-4f) return p;
    return std::nullopt;
  };
  Path out{path.front()};
  if (start_side && start_transform) {
    if (const auto p = leg(path.front(), path[std::min(s, n - 1)], *start_side, *start_transform)) out.push_back(*p);
  }
  for (std::size_t i = s; i < m; ++i) out.push_back(path[i]);
  if (end_side && end_transform) {
    if (const auto p = leg(path.back(), path[m - 1], *end_side, *end_transform)) out.push_back(*p);
  }
  out.push_back(path.back());
  path = std::move(out);
}

// Describes a segment that lies on an axis to within 1. Segments of length 1 or less and diagonals
// give none, which keeps them from being treated as part of a stair.
std::optional<StairSegment> stair_segment(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  if (dx * dx + dy * dy <= 1.0f) return std::nullopt;
  if (std::abs(dx) <= 1.0f) return StairSegment{true, sign_of(dy), std::abs(dy)};
  if (std::abs(dy) <= 1.0f) return StairSegment{false, sign_of(dx), std::abs(dx)};
  return std::nullopt;
}

void remove_short_endpoint_stairs(Path& path, std::optional<Side> start_side, std::optional<Side> end_side,
                                  std::span<const BoundingBox> boxes) {
  // Collapsing one end can change the points the other end sees, so order matters: the start goes
  // first only when it alone has a side, otherwise the end does.
  const bool start_first = start_side && !end_side;
  // Ends for certain, because a collapse swaps two points for at most one elbow and so shortens
  // the path.
  for (bool changed = true; changed;) {
    changed = false;
    for (const bool at_start : {start_first, !start_first}) {
      // The call stands left of `|| changed` so that the second end is still tried after the first
      // has succeeded.
      changed = try_remove_endpoint_stair(path, at_start, at_start ? start_side : end_side, boxes) || changed;
    }
  }
}

// Ties the path to its contour points. A point within 0.5 of the present end is not added, and the
// empty box list passed at the end means stairs are collapsed without an obstacle check.
void attach_contour_stubs(Path& path, std::optional<Vec2> start_point, std::optional<Vec2> end_point,
                          std::optional<Side> start_side, std::optional<Side> end_side) {
  if (start_point && (path.empty() || distance_squared(path.front(), *start_point) > 0.25f)) {
    path.insert(path.begin(), *start_point);
  }
  if (end_point && (path.empty() || distance_squared(path.back(), *end_point) > 0.25f)) path.push_back(*end_point);
  path = merge_close(path);
  remove_collinear_ortho(path);
  remove_short_endpoint_stairs(path, start_side, end_side, {});
}

void finalize_entry_legs(Path& path, std::optional<Side> start_side, const std::optional<Transform>& start_transform,
                         std::optional<Side> end_side, const std::optional<Transform>& end_transform,
                         std::span<const BoundingBox> boxes) {
  enforce_entry_legs(path, start_side, start_transform, end_side, end_transform);
  // Facing sides get a symmetric shape of two legs and one cross leg halfway, tried before the
  // general clean-up.
  if (path.size() > 3 && start_side && end_side && is_opposite_pair(*start_side, *end_side)) {
    const std::size_t n = path.size();
    const Vec2 p0 = path.front(), p1 = path[1], q1 = path[n - 2], q0 = path.back();
    // Each leg at most 45 % of the gap, the cross leg halfway between: along y for a top and
    // bottom pair, along x for a right and left one.
    const auto legs = [](float p0v, float p1v, float q1v, float q0v) {
      // With p0 0, p1 60, q1 40 and q0 100, both legs are cut from 60 to 45: s is 45, e is 55 and
      // the cross leg sits at 50. The sign keeps the leg's direction.
      const float s = p0v + sign_of(p1v - p0v) * std::min(std::abs(p1v - p0v), 0.45f * std::abs(q0v - p0v));
      const float e = q0v + sign_of(q1v - q0v) * std::min(std::abs(q1v - q0v), 0.45f * std::abs(p0v - q0v));
      return std::array<float, 3>{s, (s + e) / 2.0f, e};
    };
    Path candidate;
    if (is_vertical_side(*start_side)) {
      const auto [ys, ym, ye] = legs(p0.y, p1.y, q1.y, q0.y);
      candidate = {p0, {p1.x, ys}, {p1.x, ym}, {q1.x, ym}, {q1.x, ye}, q0};
    } else {
      const auto [xs, xm, xe] = legs(p0.x, p1.x, q1.x, q0.x);
      candidate = {p0, {xs, p1.y}, {xm, p1.y}, {xm, q1.y}, {xe, q1.y}, q0};
    }
    remove_collinear_ortho(candidate);
    // The symmetric shape may be no worse than the present path in boxes hit and turns, and at
    // most 1 longer. Fewer than four points after the collinear pass means the cross leg vanished,
    // and the general route below handles that.
    if (count_obstacle_intersections(candidate, boxes) <= count_obstacle_intersections(path, boxes) &&
        orthogonal_turn_count(candidate) <= orthogonal_turn_count(path) &&
        path_length(candidate) <= path_length(path) + 1.0f && candidate.size() >= 4) {
      path = std::move(candidate);
      return;
    }
  }
  // Squares up the diagonals left by the new legs, then simplifies with the leg points of sided
  // ends protected. Stairs come last because they can only be recognised on axis-aligned segments.
  path = orthogonalize_with_inserts(path, start_side, end_side);
  path = simplify_orthogonal_path(path, start_side.has_value(), end_side.has_value());
  remove_collinear_ortho(path);
  remove_short_endpoint_stairs(path, start_side, end_side, boxes);
}

}  // namespace varkel_plugin_line::ortho_paths
