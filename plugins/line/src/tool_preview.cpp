/*
 * Works out the points of a connector while it is being dragged. generate_preview_points makes the
 * plain line, curve or elbow from the two ends alone, without looking at the world.
 * ElbowRouting::route then takes an elbow and, if it runs through other elements, asks the router
 * for a way round, tidies the result and keeps it only if it crosses fewer boxes. Boxes and route
 * are cached between calls, so clear has to be called before each new drag.
 */
#include <varkel_plugin_line/tool_preview.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::tool_preview {
namespace {

using varkel_plugin_line_element::routing::segment_crosses_aabb;
using varkel_plugin_line_element::routing::side_normal;
using varkel_plugin_shape_element::components::Geometry;
namespace line_components = varkel_plugin_line_element::components;

constexpr float kStub = 60.0f;
constexpr float kRoutedStub = 48.0f;
// 33 samples make 32 segments, and t reaches exactly 0 and 1 at the ends.
constexpr int kCurveSamples = 33;
// The end moves this far (squared) from where it was routed before the router runs again.
constexpr float kRerouteDistanceSquared = 400.0f;

Vec2 along(Vec2 p, Side side, float length) {
  const Vec2 n = side_normal(side);
  return {p.x + length * n.x, p.y + length * n.y};
}

float distance_squared(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Points closer than sqrt(limit_squared) to the previous kept point are dropped.
void drop_near(std::vector<Vec2>& points, float limit_squared) {
  if (points.empty()) return;
  std::vector<Vec2> kept{points.front()};
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Measured from the last kept point, not from the neighbour. With a limit of 1, points at x 0,
    // 0.6 and 1.2 become 0 and 1.2. The first point is always kept, but the last one can be
    // dropped.
    if (distance_squared(points[i], kept.back()) >= limit_squared) kept.push_back(points[i]);
  }
  points = std::move(kept);
}

bool horizontal_side(Side side) { return side == Side::Left || side == Side::Right; }

std::optional<Side> side_of(const std::optional<ToolBinding>& binding) {
  if (!binding) return std::nullopt;
  return binding->side;
}

// The corner behind the start side (by more than 0.5): the elbow would run back through
// the element.
bool behind(Side side, Vec2 d) {
  // The signs take y as growing upward: Top faces larger y, so a corner with a smaller y lies
  // behind it.
  switch (side) {
    case Side::Top: return d.y < -0.5f;
    case Side::Right: return d.x < -0.5f;
    case Side::Bottom: return d.y > 0.5f;
    case Side::Left: return d.x > 0.5f;
  }
  return false;
}

// Builds the elbow without regard to obstacles: a stub out of the bound start side, then one
// corner, or two if a single corner would lead back through the element.
std::vector<Vec2> elbow_points(const DragEnds& ends) {
  const auto s = side_of(ends.start_binding), e = side_of(ends.end_binding);
  std::vector<Vec2> points{ends.start};
  Vec2 from = ends.start;
  std::optional<Vec2> start_stub, end_stub;
  if (s) {
    start_stub = along(ends.start, *s, kStub);
    points.push_back(*start_stub);
    from = *start_stub;
  }
  // Used only for the symmetric route; the other paths run straight to ends.end.
  if (e) end_stub = along(ends.end, *e, kStub);
  if (s && e) {
    if (auto symmetric = symmetric_opposite_side_route(start_stub, s, end_stub, e, ends.start, ends.end)) {
      return std::move(*symmetric);
    }
  }
  // A left or right end side must be met horizontally, so the vertical leg comes first. Without a
  // bound end, the start side continues in its own direction. With neither, the type decides: from
  // (0, 0) to (100, 50), ElbowHorizontal turns at (0, 50) and ElbowVertical at (100, 0).
  const bool vertical_first = e   ? horizontal_side(*e)
                              : s ? !horizontal_side(*s)
                                  : ends.type == LineType::ElbowHorizontal;
  const Vec2 corner = vertical_first ? Vec2{from.x, ends.end.y} : Vec2{ends.end.x, from.y};
  if (s && behind(*s, {corner.x - from.x, corner.y - from.y})) {
    if (vertical_first) {
      // Start (0, 0) on Top with end (100, -80) on Left: the stub reaches (0, 60), m is 50, and
      // the line goes through (50, 60) and (50, -80) to the end.
      float m = (from.x + ends.end.x) / 2.0f;
      if (*s == Side::Left) m = std::min(m, from.x);
      if (*s == Side::Right) m = std::max(m, from.x);
      // Keeps the last leg outside the end element, so that a left side is reached from the left
      // and a right side from the right.
      if (e == Side::Left) m = std::min(m, ends.end.x);
      if (e == Side::Right) m = std::max(m, ends.end.x);
      points.push_back({m, from.y});
      points.push_back({m, ends.end.y});
    } else {
      // The same detour with the axes swapped. Start (0, 0) on Right with a free end at (-100,
      // 80): the stub reaches (60, 0), m is 40, and the line passes (60, 40) and (-100, 40).
      float m = (from.y + ends.end.y) / 2.0f;
      if (*s == Side::Bottom) m = std::min(m, from.y);
      if (*s == Side::Top) m = std::max(m, from.y);
      if (e == Side::Bottom) m = std::min(m, ends.end.y);
      if (e == Side::Top) m = std::max(m, ends.end.y);
      points.push_back({from.x, m});
      points.push_back({ends.end.x, m});
    }
  } else if (distance_squared(corner, from) > 1.0f) {
    points.push_back(corner);
  }
  points.push_back(ends.end);
  drop_near(points, 1.0f);
  ortho_paths::remove_collinear_ortho(points);
  return points;
}

// Every element's world box but the bound targets and plain lines; only elements placed in
// the world.
template <class Visit>
void each_obstacle(const VoskWorld& world, const DragEnds& ends, Visit&& visit) {
  const auto bound = [&](EntityId entity) {
    return (ends.start_binding && ends.start_binding->target == entity) ||
           (ends.end_binding && ends.end_binding->target == entity);
  };
  world.each<BoundingBox>([&](EntityId entity, const BoundingBox& box) {
    // The connector is attached to these elements, so they cannot count as being in its way.
    if (bound(entity)) return;
    const bool line = world.get<line_components::LineGeometry>(entity) != nullptr ||
                      world.get<line_components::PolylineGeometry>(entity) != nullptr;
    // An entity that also has a shape geometry remains an obstacle, even if it carries line
    // geometry.
    if (line && world.get<Geometry>(entity) == nullptr) return;
    const auto transform = varkel_core::world_transform::resolve_world_transform(world, entity);
    if (!transform) return;
    visit(box.to_world_rotated(transform->position, transform->scale, transform->rotation));
  });
}

}  // namespace

std::vector<Vec2> generate_preview_points(const DragEnds& ends) {
  switch (ends.type) {
    case LineType::Straight: return {ends.start, ends.end};
    case LineType::Curved: {
      // The inner control points share y with the nearer end, so the curve leaves and arrives
      // horizontally.
      const Vec2 p0 = ends.start, p1{ends.end.x, ends.start.y}, p2{ends.start.x, ends.end.y}, p3 = ends.end;
      std::vector<Vec2> points;
      points.reserve(kCurveSamples);
      for (int i = 0; i < kCurveSamples; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kCurveSamples - 1), u = 1.0f - t;
        // The four weights add up to 1. From (0, 0) to (100, 40), t = 0.5 gives (50, 20), the
        // middle of the drag.
        const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
        points.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
      }
      return points;
    }
    case LineType::ElbowHorizontal:
    case LineType::ElbowVertical: return elbow_points(ends);
  }
  return {ends.start, ends.end};
}

// Joins two opposite sides by a route whose cross leg lies midway between the stubs. It gives no
// value unless both stubs and sides are present and the sides form an opposite pair, so callers
// can offer it any ends.
std::optional<std::vector<Vec2>> symmetric_opposite_side_route(std::optional<Vec2> start_stub,
                                                             std::optional<Side> start_side,
                                                             std::optional<Vec2> end_stub,
                                                             std::optional<Side> end_side, Vec2 start, Vec2 end) {
  if (!start_stub || !start_side || !end_stub || !end_side) return std::nullopt;
  const auto pair = [&](Side a, Side b) { return *start_side == a && *end_side == b; };
  const bool horizontal = pair(Side::Right, Side::Left) || pair(Side::Left, Side::Right);
  const bool vertical = pair(Side::Bottom, Side::Top) || pair(Side::Top, Side::Bottom);
  if (!horizontal && !vertical) return std::nullopt;
  // Toward v from p, at most 45 % of the span.
  const auto clamp = [](float v, float p, float span) {
    const float sign = v - p < 0.0f ? -1.0f : 1.0f;
    // The 45 % limit keeps the stubs of facing sides from overlapping. Between x 0 and 100, stubs
    // of 60 are cut to 45 and end at 45 and 55, which puts the cross leg at 50.
    return p + sign * std::min(std::abs(v - p), 0.45f * span);
  };
  const Vec2 a_stub = *start_stub, b_stub = *end_stub;
  std::vector<Vec2> route;
  if (horizontal) {
    const float a = clamp(a_stub.x, start.x, std::abs(end.x - start.x));
    const float b = clamp(b_stub.x, end.x, std::abs(start.x - end.x));
    const float m = (a + b) / 2.0f;
    route = {start, {a, a_stub.y}, {m, a_stub.y}, {m, b_stub.y}, {b, b_stub.y}, end};
  } else {
    const float a = clamp(a_stub.y, start.y, std::abs(end.y - start.y));
    const float b = clamp(b_stub.y, end.y, std::abs(start.y - end.y));
    const float m = (a + b) / 2.0f;
    route = {start, {a_stub.x, a}, {a_stub.x, m}, {b_stub.x, m}, {b_stub.x, b}, end};
  }
  drop_near(route, 1.0f);
  ortho_paths::remove_collinear_ortho(route);
  return route;
}

// Replaces each slanted segment by two legs with a corner between them. Segments within 0.5 of an
// axis pass unchanged.
void orthogonalize(std::vector<Vec2>& points, std::optional<Side> start_side, std::optional<Side> end_side) {
  if (points.size() < 2) return;
  std::vector<Vec2> out{points.front()};
  const std::size_t last = points.size() - 2;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    if (std::abs(dx) > 0.5f && std::abs(dy) > 0.5f) {
      bool x_first;  // the corner (b x, a y): along x first
      if (i == 0 && start_side) {
        // The first segment leaves along the normal of its side: along x from left or right, along
        // y from top or bottom.
        x_first = horizontal_side(*start_side);
      } else if (i == last && i != 0 && end_side) {
        // The corner is chosen the other way round here, because the second leg is the one that
        // meets the end side.
        x_first = !horizontal_side(*end_side);
      } else {
        // With no side to obey, the longer leg goes first: from (0, 0) to (100, 40) the corner is
        // (100, 0).
        x_first = std::abs(dx) >= std::abs(dy);
      }
      out.push_back(x_first ? Vec2{b.x, a.y} : Vec2{a.x, b.y});
    }
    out.push_back(b);
  }
  drop_near(out, 1.0f);
  points = std::move(out);
}

bool polyline_crosses_any(std::span<const Vec2> points, std::span<const BoundingBox> boxes) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    for (const auto& box : boxes) {
      if (segment_crosses_aabb(box, points[i], points[i + 1])) return true;
    }
  }
  return false;
}

// Counts boxes, not crossings: a box cut by three segments adds one.
std::size_t count_crossings(std::span<const Vec2> points, std::span<const BoundingBox> boxes) {
  return static_cast<std::size_t>(std::ranges::count_if(boxes, [&](const BoundingBox& box) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      if (segment_crosses_aabb(box, points[i], points[i + 1])) return true;
    }
    return false;
  }));
}

// Asks for the attachment point of the binding on the given side. With no result, route falls back
// to the end of the plain elbow.
std::optional<Vec2> route_anchor(const VoskWorld& world, const ToolBinding& binding, Side side) {
  namespace element_binding = varkel_plugin_line_element::binding;
  element_binding::BindingAnchor anchor = element_binding::AutoCenter{};
  // first and second are read as answer_of in the tool stores them: t for a side, a local x and y
  // for a point.
  if (binding.anchor == Anchor::FixedSide) anchor = element_binding::FixedSide{binding.first};
  if (binding.anchor == Anchor::FixedPoint) anchor = element_binding::FixedPoint{{binding.first, binding.second}};
  return reroute::resolve_route_anchor_for_side_commit({binding.target, anchor, binding.side}, world, side, nullptr);
}

void ElbowRouting::clear() {
  obstacle_boxes_.reset();
  last_route_.clear();
  // This flag alone makes the next call run the router again, so routed_end_ can keep its old
  // value.
  route_valid_ = false;
}

// Returns pts itself whenever a detour is not needed, not found or not better, so the caller
// always gets something to draw.
std::vector<Vec2> ElbowRouting::route(const VoskWorld& world, const DragEnds& ends, std::vector<Vec2> pts) {
  if (!obstacle_boxes_) {
    // Gathered on the first call and reused until clear, which spares a walk over the world on
    // each move.
    obstacle_boxes_.emplace();
    each_obstacle(world, ends, [&](const BoundingBox& box) { obstacle_boxes_->push_back(box); });
  }
  const auto& boxes = *obstacle_boxes_;
  if (boxes.empty() || !polyline_crosses_any(pts, boxes)) return pts;

  const auto s = side_of(ends.start_binding), e = side_of(ends.end_binding);
  Vec2 from = pts.front(), to = pts.back();
  if (ends.start_binding) from = route_anchor(world, *ends.start_binding, *s).value_or(from);
  if (ends.end_binding) to = route_anchor(world, *ends.end_binding, *e).value_or(to);

  std::optional<Route> candidate;
  // The limit is 20 units. An end that moved by (15, 10) gives 325 and reuses the route; one that
  // moved by (20, 10) gives 500 and runs the router.
  if (!route_valid_ || distance_squared(to, routed_end_) > kRerouteDistanceSquared) {
    std::vector<Obstacle> obstacles;
    each_obstacle(world, ends, [&](const BoundingBox& box) { obstacles.push_back(Obstacle{std::nullopt, box}); });
    candidate = router_(s, e, obstacles, from, to);
    if (candidate) {
      route_valid_ = true;
      routed_end_ = to;
      // Stored as the router returned it; the steps below change only the copy.
      last_route_ = *candidate;
    }
  } else {
    candidate = last_route_;
  }
  if (!candidate) return pts;

  auto& c = *candidate;
  orthogonalize(c, s, e);
  if (c.size() > 1) {
    // Only the inner points of the route are kept. A reused route still ends where the pointer was
    // earlier, so both ends and their stubs are set again from the current positions.
    std::vector<Vec2> rebuilt{from};
    const auto stub = [&](Vec2 end, Side side) {
      const Vec2 p = along(end, side, kRoutedStub);
      if (distance_squared(p, end) > 1.0f) rebuilt.push_back(p);
    };
    if (s) stub(from, *s);
    rebuilt.insert(rebuilt.end(), c.begin() + 1, c.end() - 1);
    if (e) stub(to, *e);
    rebuilt.push_back(to);
    drop_near(rebuilt, 1.0f);
    ortho_paths::remove_collinear_ortho(rebuilt);
    c = std::move(rebuilt);
  }
  if (c.size() >= 2) {
    const auto symmetric = symmetric_opposite_side_route(c[1], s, c[c.size() - 2], e, from, to);
    // The symmetric shape replaces the route only if it crosses no more boxes.
    if (symmetric && count_crossings(*symmetric, boxes) <= count_crossings(c, boxes)) c = *symmetric;
  }
  // The new ends can leave the segments beside them slanted, so the corners are worked out again.
  orthogonalize(c, s, e);
  ortho_paths::remove_collinear_ortho(c);
  // The anchors may differ from the ends of the drag, so those are put back when they are more
  // than 0.5 away.
  if (c.empty() || distance_squared(c.front(), pts.front()) > 0.25f) c.insert(c.begin(), pts.front());
  if (distance_squared(c.back(), pts.back()) > 0.25f) c.push_back(pts.back());
  drop_near(c, 0.25f);
  ortho_paths::remove_collinear_ortho(c);

  const std::size_t crossed = count_crossings(c, boxes);
  // On a tie the plain elbow stays: if both cross one box, pts is returned.
  if (crossed == 0 || crossed < count_crossings(pts, boxes)) return c;
  return pts;
}

}  // namespace varkel_plugin_line::tool_preview
