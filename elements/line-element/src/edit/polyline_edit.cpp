/*
 * Moves, inserts and thins out the points of a polyline, and previews those edits while a handle
 * is dragged. A committed vertex move ends in simplify_edited_polyline, which picks one rule for
 * orthogonal routes and another for straight ones; both run through simplify_with. The drag
 * preview works on bare points and handles and never simplifies, borrowing insert_vertex for
 * curved segments. Handles are offsets from their own vertex and match points by index, so
 * insertions have to keep both lists in step.
 */
#include <varkel_plugin_line_element/polyline_edit.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_plugin_line_element/coords.hpp>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::polyline_edit {
namespace {

using namespace vec_math;

// Matches the sign of across: that function equals the dot product of p - mid with perp(dir), so
// perp(dir) times across(...) is the offset from the line to p.
Vec2 perp(Vec2 v) { return {-v.y, v.x}; }

// The signed distance of p from the line through mid along the unit direction dir.
float across(Vec2 p, Vec2 mid, Vec2 dir) { return (p.y - mid.y) * dir.x - (p.x - mid.x) * dir.y; }

// The rule sees previous, current and next point and says whether to drop the current one. The
// first and last points are never candidates, so a route keeps its ends and at least two points.
// Passes repeat until one removes nothing.
template <class Rule>
void simplify_with(std::vector<Vec2>& points, Rule rule) {
  bool removed = true;
  while (removed && points.size() > 2) {
    removed = false;
    std::size_t c = 1;
    while (c + 1 < points.size()) {
      if (rule(points[c - 1], points[c], points[c + 1])) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(c));
        removed = true;
        // The point before the gap has a new next neighbour, so it is judged again; index 0 is an
        // end and is skipped.
        if (c > 1) --c;
      } else {
        ++c;
      }
    }
  }
}

float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = sub(b, a);
  const float len2 = length_squared(d);
  // A zero-length segment would divide by zero; u = 0 measures to a instead.
  const float u = len2 > 0.0f ? std::clamp(dot(sub(p, a), d) / len2, 0.0f, 1.0f) : 0.0f;
  return distance(p, add(a, mul(d, u)));
}

constexpr float kTan12 = 0.21255656f;
constexpr float kCos8 = 0.99026805f;

// A slope of up to 12 degrees counts: dx 100 with dy 20 gives 0.2 and passes, dy 22 does not.
// Coinciding points pass the first test, before any division.
bool near_horizontal(Vec2 p, Vec2 q) {
  const float dy = std::abs(p.y - q.y), dx = std::abs(p.x - q.x);
  return dy <= 1e-4f || (dx > 1e-4f && dy / dx <= kTan12);
}
bool near_vertical(Vec2 p, Vec2 q) { return near_horizontal({p.y, p.x}, {q.y, q.x}); }

}  // namespace

void edit_polyline_vertex(PolylineGeometry& polyline, std::size_t i, Vec2 p) {
  auto& pts = polyline.points;
  const std::size_t n = pts.size();
  if (i >= n) return;
  if (n > 1 && polyline.orthogonal && i > 0 && i + 1 < n) {
    const Vec2 prev = pts[i - 1], next = pts[i + 1];
    const Vec2 first{prev.x, next.y}, second{next.x, prev.y};
    // An inner vertex can only sit on one of the two corners that keep both legs axis-aligned.
    // With prev (0,0), next (10,10) and p (9,2), it lands on (10,0).
    pts[i] = distance_squared(second, p) < distance_squared(first, p) ? second : first;
  } else if (n > 1 && polyline.orthogonal) {
    const std::size_t neighbour = i == 0 ? 1 : n - 2;
    const Vec2 v = pts[i];
    const Vec2 dir = normalize(i == 0 ? sub(pts[1], pts[0]) : sub(pts[n - 1], pts[n - 2]));
    const float along = dot(sub(p, v), dir);
    const Vec2 shift = mul(perp(dir), across(p, v, dir));
    pts[i] = add(add(v, mul(dir, along)), shift);
    // The neighbour takes the sideways part so the leg keeps its direction: dragging (0,0) of a
    // leg to (10,0) onto (2,3) moves the neighbour to (10,3).
    pts[neighbour] = add(pts[neighbour], shift);
  } else {
    pts[i] = p;
  }
  // This may erase points, so an index held from before the call can name another vertex
  // afterwards.
  simplify_edited_polyline(polyline);
}

bool insert_vertex(PolylineGeometry& polyline, std::size_t i, Vec2 p) {
  auto& pts = polyline.points;
  const std::size_t n = pts.size();
  if (i + 1 > n) return false;
  const auto at = [](auto& list, std::size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(k); };
  if (polyline.orthogonal && i + 1 < n) {
    const Vec2 a = pts[i], b = pts[i + 1];
    const Vec2 dir = normalize(sub(b, a));
    const Vec2 offset = mul(perp(dir), across(p, mul(add(a, b), 0.5f), dir));
    if (n == 2) {
      // The route's one leg is both its first and its last: both ends stay.
      pts.insert(at(pts, 1), {add(a, offset), add(b, offset)});
    } else if (i == 0) {
      pts[1] = add(pts[1], offset);
      pts.insert(at(pts, 1), add(a, offset));
    } else {
      pts[n - 2] = add(pts[n - 2], offset);
      pts.insert(at(pts, n - 1), add(b, offset));
    }
    return true;
  }
  auto& handles = polyline.handles;
  if (!polyline.auto_smooth && handles && i + 1 < n && i + 1 < handles->size() && (*handles)[i].out_handle &&
      (*handles)[i + 1].in_handle) {
    const Vec2 a = pts[i], b = pts[i + 1];
    const Vec2 c1 = add(a, *(*handles)[i].out_handle), c2 = add(b, *(*handles)[i + 1].in_handle);
    const Vec2 mid = add(add(add(mul(a, 0.125f), mul(c1, 0.375f)), mul(c2, 0.375f)), mul(b, 0.125f));
    // Shifting both controls by delta moves the curve's halfway point by 0.375 + 0.375 = 0.75 of
    // it, hence the division. To raise the midpoint from 3 to 6, the controls rise by 4.
    const Vec2 delta = mul(sub(p, mid), 1.0f / 0.75f);
    const auto halves = coords::subdivide_bezier(a, add(c1, delta), add(c2, delta), b);
    pts.insert(at(pts, i + 1), p);
    (*handles)[i].out_handle = sub(halves.first[1], a);
    (*handles)[i + 1].in_handle = sub(halves.second[2], b);
    // Comes after the neighbour's in_handle is written, because this insert moves that entry from
    // i + 1 to i + 2.
    handles->insert(at(*handles, i + 1),
                    components::VertexHandles{sub(halves.first[2], p), sub(halves.second[1], p)});
    return true;
  }
  pts.insert(at(pts, i + 1), p);
  // The handle list may be shorter than the points, so the position is clamped to its end.
  if (handles) handles->insert(at(*handles, std::min(i + 1, handles->size())), components::VertexHandles{});
  return true;
}

void simplify_edited_polyline(PolylineGeometry& polyline) {
  if (polyline.points.size() < 3) return;
  const bool linear = !polyline.handles || coords::handles_are_linear(*polyline.handles);
  if (polyline.orthogonal) {
    simplify_orthogonal_points(polyline);
  } else if (!polyline.auto_smooth && linear) {
    // Curved and auto-smoothed lines skip this, since their vertices shape the curve even where
    // they look collinear.
    simplify_straight_polyline_points(polyline);
  }
  if (polyline.handles && linear) polyline.handles->resize(polyline.points.size());
}

// Drops a corner within 5 units of a neighbour, or one whose neighbours both share its x or y to
// within 5: (50,3) goes from between (0,0) and (100,0).
void simplify_orthogonal_points(PolylineGeometry& polyline) {
  simplify_with(polyline.points, [](Vec2 a, Vec2 b, Vec2 n) {
    return distance_squared(b, n) <= 25.0f || distance_squared(b, a) <= 25.0f ||
           (std::abs(a.x - b.x) <= 5.0f && std::abs(b.x - n.x) <= 5.0f) ||
           (std::abs(a.y - b.y) <= 5.0f && std::abs(b.y - n.y) <= 5.0f);
  });
}

// Besides near-duplicates within 2 units, a point goes only if it is both close to the chord and
// turns by at most 8 degrees. The small but sharp peak (0,0), (3,2), (6,0) therefore stays.
void simplify_straight_polyline_points(PolylineGeometry& polyline) {
  simplify_with(polyline.points, [](Vec2 a, Vec2 b, Vec2 n) {
    return distance_squared(n, a) <= 4.0f || distance_squared(b, a) <= 4.0f || distance_squared(n, b) <= 4.0f ||
           (distance_to_segment(b, a, n) <= 2.0f && dot(normalize(sub(b, a)), normalize(sub(n, b))) >= kCos8);
  });
}

namespace {

// The part of v across the unit direction of leg; zero for a degenerate leg.
Vec2 across_part(Vec2 v, Vec2 leg) {
  const Vec2 d = normalize(leg);
  return sub(v, mul(d, dot(v, d)));
}

}  // namespace

void preview_handle_drag(std::vector<Vec2>& pts, std::optional<components::HandleList>& handles, bool orthogonal,
                         handle_ids::LineHandle handle, Vec2 h) {
  using handle_ids::LineHandleKind;
  const std::size_t n = pts.size();
  const auto at = [](auto& list, std::size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(k); };
  const auto insert = [&](std::size_t k, std::initializer_list<Vec2> added) {
    pts.insert(at(pts, k), added);
    if (handles) handles->insert(at(*handles, std::min(k, handles->size())), added.size(), {});
  };
  switch (handle.kind) {
    case LineHandleKind::Start:
    case LineHandleKind::End: {
      if (n == 0) return;
      const bool start = handle.kind == LineHandleKind::Start;
      Vec2& end = start ? pts[0] : pts[n - 1];
      if (orthogonal && n >= 2) {
        Vec2& neighbour = start ? pts[1] : pts[n - 2];
        neighbour = add(neighbour, across_part(sub(h, end), sub(start ? pts[1] : pts[n - 1], start ? pts[0] : pts[n - 2])));
      }
      // Written last, because the neighbour's shift is measured from the old end.
      end = h;
      return;
    }
    case LineHandleKind::Vertex: {
      const std::size_t i = handle.index;
      if (i >= n) return;
      if (orthogonal && i > 0 && i + 1 < n) {
        pts[i] = add(pts[i], across_part(sub(h, pts[i]), sub(pts[i], pts[i - 1])));
      } else {
        pts[i] = h;
      }
      return;
    }
    case LineHandleKind::Segment: {
      const std::size_t i = handle.index;
      if (orthogonal && i + 1 < n) {
        const Vec2 a = pts[i], b = pts[i + 1];
        // Only the sideways part of the drag counts. For the single leg (0,0) to (10,0) and h
        // (7,4), o is (0,4) and the route becomes (0,0), (0,4), (10,4), (10,0).
        const Vec2 o = across_part(sub(h, mul(add(a, b), 0.5f)), sub(b, a));
        if (n == 2) {
          insert(1, {add(a, o), add(b, o)});
        } else if (i == 0) {
          pts[1] = add(b, o);
          insert(1, {add(a, o)});
        } else if (i == n - 2) {
          pts[n - 2] = add(a, o);
          insert(n - 1, {add(b, o)});
        } else {
          pts[i] = add(a, o);
          pts[i + 1] = add(b, o);
        }
        return;
      }
      if (i >= n) return;
      if (handles && i + 1 < n && i + 1 < handles->size() && (*handles)[i].out_handle && (*handles)[i + 1].in_handle) {
        // Only points and handles are copied; the other fields keep their defaults. Orthogonal
        // segments have already returned above.
        components::PolylineGeometry cubic;
        cubic.points = pts;
        cubic.handles = handles;
        insert_vertex(cubic, i, h);
        pts = std::move(cubic.points);
        handles = std::move(cubic.handles);
        return;
      }
      insert(i + 1, {h});
      return;
    }
    case LineHandleKind::Middle:
    case LineHandleKind::Label: return;
  }
}

Vec2 vertex_alignment_snap(std::optional<Vec2> prev, std::optional<Vec2> next, Vec2 p) {
  std::optional<Vec2> chosen;
  float chosen_d2 = 0.0f;
  const auto offer = [&](bool applies, Vec2 candidate) {
    if (!applies) return;
    const float d2 = distance_squared(candidate, p);
    // A candidate within 0.01 of p replaces any earlier one; otherwise it must be strictly nearer,
    // so ties keep the earlier offer.
    if (d2 <= 1e-4f || !chosen || d2 < chosen_d2) {
      chosen = candidate;
      chosen_d2 = d2;
    }
  };
  const bool prev_h = prev && near_horizontal(p, *prev), prev_v = prev && near_vertical(p, *prev);
  const bool next_h = next && near_horizontal(p, *next), next_v = next && near_vertical(p, *next);
  // The candidates are built even when the flag is false, so the optional must be checked before
  // its fields are read.
  if (prev) {
    offer(prev_h, {p.x, prev->y});
    offer(prev_v, {prev->x, p.y});
  }
  if (next) {
    offer(next_h, {p.x, next->y});
    offer(next_v, {next->x, p.y});
  }
  if (prev && next) {
    offer(prev_v && next_h, {prev->x, next->y});
    offer(prev_h && next_v, {next->x, prev->y});
  }
  return chosen.value_or(p);
}

}  // namespace varkel_plugin_line_element::polyline_edit
