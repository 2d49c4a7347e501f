/*
 * Chooses an orthogonal route for a connector bound at both ends, and commits it. The search tries
 * pairs of target sides, building a path for each from the existing points and, unless the shape
 * is kept, from the router; paths that run through an obstacle are dropped and the rest ranked.
 * The winner is then joined to the targets' outlines and must pass a last set of checks.
 * Committing converts the line's points to world coordinates for the search and back afterwards,
 * then brings the bound sides, the bounds and the label into step with the new points.
 */
#include <varkel_plugin_line/reroute.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <variant>

#include <varkel_core/components/core.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/labels.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/contour.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::reroute {
namespace {

using ortho_paths::OtherLine;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
namespace binding = varkel_plugin_line_element::binding;
namespace coords = varkel_plugin_line_element::coords;
namespace element_anchors = varkel_plugin_line_element::anchors;

bool listed(std::span<const EntityId> list, EntityId entity) { return std::ranges::find(list, entity) != list.end(); }

// The preview's placement when it gives one, else the committed world placement.
std::optional<Transform> placed(const VoskWorld& world, EntityId entity, const PreviewState* preview) {
  if (preview != nullptr) {
    if (auto t = preview->resolve_world_transform(world, entity)) return t;
  }
  return varkel_core::world_transform::resolve_world_transform(world, entity);
}

// The target's placement for an anchor: as `placed`, else its own Transform.
std::optional<Transform> target_placement(const VoskWorld& world, EntityId target, const PreviewState* preview) {
  if (auto t = placed(world, target, preview)) return t;
  if (const auto* own = world.get<Transform>(target)) return *own;
  return std::nullopt;
}

// `targets` matters for groups alone: a bound shape still counts as an obstacle unless the caller
// also lists it in `exclusion`. The chooser relies on this by using a different exclusion list for
// its search and for its final check.
bool is_obstacle(const VoskWorld& world, EntityId entity, std::span<const EntityId> exclusion,
                 std::span<const EntityId> targets) {
  if (listed(exclusion, entity)) return false;
  return world.get<Geometry>(entity) != nullptr || is_shape_polyline(world, entity) ||
         is_group_obstacle(world, entity, targets);
}

// Each obstacle entity's world box, in query order.
template <class Visit>
void each_obstacle_box(const VoskWorld& world, std::span<const EntityId> exclusion, std::span<const EntityId> targets,
                       const PreviewState* preview, Visit&& visit) {
  // Entities without a BoundingBox are never visited, and those whose placement cannot be resolved
  // are passed over.
  world.each<BoundingBox>([&](EntityId entity, const BoundingBox& box) {
    if (!is_obstacle(world, entity, exclusion, targets)) return;
    const auto transform = placed(world, entity, preview);
    if (!transform) return;
    visit(box.to_world_rotated(transform->position, transform->scale, transform->rotation));
  });
}

// A local point with an anchor, and whether it came from the outline.
struct LocalAnchor {
  Vec2 point;
  bool on_outline = false;
};

// Automatic ends can take any side, whereas fixed ends answer for their stored side alone. An
// empty result tells the chooser to skip that side.
std::optional<LocalAnchor> local_anchor(const LineBindingEnd& end, const BoundingBox& box, const Geometry* geometry,
                                        Side side, bool outline_centre) {
  if (std::holds_alternative<binding::AutoCenter>(end.anchor)) {
    // on_outline stays false here, so resolve_anchor does not push this point to the box edge; a
    // routing caller already gets the box's own side centre through outline_centre being false.
    return LocalAnchor{outline_centre ? element_anchors::side_center_local_geom(box, side, geometry)
                                      : element_anchors::side_center_local(box, side)};
  }
  // This is what limits the search: with both ends fixed, one pair of sides is tried instead of
  // sixteen.
  if (side != end.side) return std::nullopt;
  if (const auto* fixed = std::get_if<binding::FixedSide>(&end.anchor)) {
    if (geometry != nullptr) {
      // When there is no geometry, or it yields no point for this side, the same `t` is used along
      // the side of the box.
      if (const auto p = varkel_plugin_line_element::contour::shape_side_point(*geometry, side, fixed->t)) {
        return LocalAnchor{*p, true};
      }
    }
    return LocalAnchor{element_anchors::side_point_local(box, side, fixed->t)};
  }
  // Anything left must be a FixedPoint, since std::get throws for another alternative. The point
  // is snapped to the nearest outline point if one is found, else used as stored.
  const Vec2 point = std::get<binding::FixedPoint>(end.anchor).local;
  if (geometry != nullptr) {
    if (const auto hit = varkel_plugin_line_element::contour::shape_nearest_contour_point(*geometry, point)) {
      return LocalAnchor{hit->point, true};
    }
  }
  return LocalAnchor{point};
}

// With `route` set, gives the point the search starts from, on the box edge; otherwise the point
// where the finished line should touch. Empty when the target has no box or placement, or when the
// end does not allow this side.
std::optional<Vec2> resolve_anchor(const LineBindingEnd& end, const VoskWorld& world, Side side,
                                   const PreviewState* preview, bool route) {
  const auto* box = world.get<BoundingBox>(end.target);
  if (box == nullptr) return std::nullopt;
  const auto transform = target_placement(world, end.target, preview);
  if (!transform) return std::nullopt;
  auto local = local_anchor(end, *box, world.get<Geometry>(end.target), side, !route);
  if (!local) return std::nullopt;
  if (route && local->on_outline) {
    // Moves only the coordinate across the side, keeping the position along it. On Top, with y
    // growing upwards, an outline point (10,42) in a box reaching y = 50 routes from (10,50); the
    // chooser joins the two later with a contour stub.
    switch (side) {
      case Side::Top: local->point.y = box->max.y; break;
      case Side::Right: local->point.x = box->max.x; break;
      case Side::Bottom: local->point.y = box->min.y; break;
      case Side::Left: local->point.x = box->min.x; break;
    }
  }
  return coords::local_to_world(*transform, local->point);
}

// Every other connector's sampled world points with their box, lines first, then polylines.
std::vector<OtherLine> collect_other_lines(const VoskWorld& world, std::span<const EntityId> skipped,
                                           const PreviewState* preview) {
  std::vector<OtherLine> others;
  const auto keep = [&](EntityId entity, const std::vector<Vec2>& local) {
    // Entities with shape Geometry are left out because they are handled as obstacles, not as
    // lines to cross.
    if (listed(skipped, entity) || world.get<Geometry>(entity) != nullptr) return;
    const auto transform = placed(world, entity, preview);
    if (!transform) return;
    auto points = geometry_helpers::transform_polyline_points(local, *transform);
    if (const auto box = geometry_helpers::polyline_bounds(points)) {
      others.push_back(OtherLine{{box->first, box->second}, std::move(points)});
    }
  };
  world.each<LineGeometry>([&](EntityId entity, const LineGeometry& line) {
    // Tested before sampling to spare the work for skipped lines; `keep` makes the same test
    // again.
    if (listed(skipped, entity)) return;
    std::vector<Vec2> local{line.start};
    if (line.is_cubic()) {
      // Twelve equal parameter steps after the start give thirteen points, the last at t = 1, so
      // the curve's end is included.
      for (int k = 1; k <= 12; ++k) {
        local.push_back(geometry_helpers::evaluate_bezier(static_cast<float>(k) / 12.0f, line.start, *line.ctrl1,
                                                          *line.ctrl2, line.end));
      }
    } else {
      local.push_back(line.end);
    }
    keep(entity, local);
  });
  world.each<PolylineGeometry>([&](EntityId entity, const PolylineGeometry& polyline) {
    if (listed(skipped, entity)) return;
    const auto handles = varkel_plugin_line_element::curve::effective_handles(polyline);
    // Curved polylines are sampled like the cubics above, so crossings are counted against the
    // drawn course and not just the stored corners.
    keep(entity, geometry_helpers::sample_polyline_points(polyline.points, handles ? &*handles : nullptr));
  });
  return others;
}

struct Metrics {
  int crossings = 0;  // C: elements run through
  int turns = 0;      // T
  int lines = 0;      // X: other connectors crossed
  float length = 0;   // ℓ
};

// Filled by position, so the order here must match the fields of Metrics. Lower is better for each
// of them.
Metrics measure(std::span<const Vec2> path, std::span<const Obstacle> obstacles, std::span<const OtherLine> others) {
  return {count_contour_crossings(path, obstacles), ortho_paths::orthogonal_turn_count(path),
          ortho_paths::count_line_crossings(path, others), ortho_paths::path_length(path)};
}

// The chooser excludes this entity so that a line's own label cannot block its route.
std::optional<EntityId> label_text(const VoskWorld& world, EntityId line) {
  if (const auto* label = world.get<components::LineLabel>(line)) return label->text_entity;
  return std::nullopt;
}

}  // namespace

Router default_router() { return varkel_plugin_line_element::routing::route_orthogonal; }

// Puts the current side first and the others in a fixed order: Left gives Left, Top, Right,
// Bottom. The order settles ties, because the chooser replaces its best route only for a strictly
// better one.
std::array<Side, 4> side_candidates(Side side) {
  std::array<Side, 4> out{side, side, side, side};
  std::size_t i = 1;
  for (const Side other : {Side::Top, Side::Right, Side::Bottom, Side::Left}) {
    if (other != side) out[i++] = other;
  }
  return out;
}

// The box-edge point used while searching; the function below gives the outline point at which the
// finished route is joined.
std::optional<Vec2> resolve_route_anchor_for_side_commit(const LineBindingEnd& end, const VoskWorld& world, Side side,
                                                         const PreviewState* preview) {
  return resolve_anchor(end, world, side, preview, true);
}

std::optional<Vec2> resolve_anchor_for_side_commit(const LineBindingEnd& end, const VoskWorld& world, Side side,
                                                   const PreviewState* preview) {
  return resolve_anchor(end, world, side, preview, false);
}

// A closed or filled polyline has a body to go round; an open, unfilled one is treated as a line.
bool is_shape_polyline(const VoskWorld& world, EntityId entity) {
  const auto* polyline = world.get<PolylineGeometry>(entity);
  return polyline != nullptr && (polyline->closed || polyline->fill.has_value());
}

// A group holding a bound target must not block, since the connector has to enter it. Only the
// direct member list is checked; a group without one counts as an obstacle unless it is itself a
// target.
bool is_group_obstacle(const VoskWorld& world, EntityId entity, std::span<const EntityId> targets) {
  if (world.get<varkel_core::components::Group>(entity) == nullptr || listed(targets, entity)) return false;
  const auto* members = world.get<varkel_core::components::GroupMembers>(entity);
  return members == nullptr || std::ranges::none_of(members->members, [&](EntityId m) { return listed(targets, m); });
}

// Start comes before end, and unbound ends add nothing. Two ends on one target give its id twice.
std::vector<EntityId> owner_target_ids(const LineBinding& binding) {
  std::vector<EntityId> ids;
  if (binding.start) ids.push_back(binding.start->target);
  if (binding.end) ids.push_back(binding.end->target);
  return ids;
}

std::vector<Obstacle> collect_route_obstacles(const VoskWorld& world, std::span<const EntityId> exclusion,
                                              std::span<const EntityId> targets, const PreviewState* preview) {
  std::vector<Obstacle> obstacles;
  each_obstacle_box(world, exclusion, targets, preview,
                    [&](const BoundingBox& box) { obstacles.push_back(Obstacle{std::nullopt, box}); });
  return obstacles;
}

// Counts obstacles, not segments: three segments through the same box count once. An empty path,
// or a single point, gives 0.
int count_contour_crossings(std::span<const Vec2> path, std::span<const Obstacle> obstacles) {
  const auto extent = geometry_helpers::polyline_bounds(path);
  if (!extent) return 0;
  // A segment is blocked only inside the obstacle's box: boxes away from the path's are passed by.
  const BoundingBox own{extent->first, extent->second};
  return static_cast<int>(std::ranges::count_if(obstacles, [&](const Obstacle& obstacle) {
    if (!obstacle.bounds.intersects(own)) return false;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      if (varkel_plugin_line_element::routing::segment_blocked(obstacle, path[i], path[i + 1])) return true;
    }
    return false;
  }));
}

// Absent boxes are skipped, so with neither given the result is the input box.
BoundingBox union_optional_bounds(BoundingBox box, const std::optional<BoundingBox>& a,
                                  const std::optional<BoundingBox>& b) {
  for (const auto& other : {a, b}) {
    if (!other) continue;
    box.min = {std::min(box.min.x, other->min.x), std::min(box.min.y, other->min.y)};
    box.max = {std::max(box.max.x, other->max.x), std::max(box.max.y, other->max.y)};
  }
  return box;
}

// Needs both ends bound. Gives nothing when every pair of sides fails to produce a crossing-free
// path, or when the best one cannot be joined to the outlines acceptably.
std::optional<ChosenRoute> choose_best_orthogonal_path_commit(const VoskWorld& world, const ChooserInput& in,
                                                              const Router& router) {
  if (!in.start || !in.end) return std::nullopt;
  const LineBindingEnd& start = *in.start;
  const LineBindingEnd& end = *in.end;
  // The targets are deliberately absent from this list: during the search, a path cutting through
  // a bound shape counts as a crossing.
  std::vector<EntityId> exclusion{in.line};
  if (const auto text = label_text(world, in.line)) exclusion.push_back(*text);
  const std::vector<EntityId> targets{start.target, end.target};

  // One pass each: the obstacle boxes and their routing form, and the other connectors.
  std::vector<BoundingBox> boxes;
  std::vector<Obstacle> obstacles;
  // The same boxes are kept in two forms because the leg finishing takes plain boxes while the
  // router and the crossing count take Obstacles.
  each_obstacle_box(world, exclusion, targets, in.preview, [&](const BoundingBox& box) {
    boxes.push_back(box);
    obstacles.push_back(Obstacle{std::nullopt, box});
  });
  const std::vector<EntityId> not_others{in.line, start.target, end.target};
  const std::vector<OtherLine> others = collect_other_lines(world, not_others, in.preview);

  const auto finish = [&](std::vector<Vec2>& path, Side a, Side b) {
    ortho_paths::finalize_entry_legs(path, a, in.start_transform, b, in.end_transform, boxes);
  };
  struct Best {
    std::vector<Vec2> path;
    Side a;
    Side b;
    Metrics metrics;
    int side_changes;
  };
  std::optional<Best> best;
  for (const Side a : side_candidates(start.side)) {
    const auto ra = resolve_route_anchor_for_side_commit(start, world, a, in.preview);
    if (!ra) continue;
    for (const Side b : side_candidates(end.side)) {
      const auto rb = resolve_route_anchor_for_side_commit(end, world, b, in.preview);
      // Two existing points are required even when the router is used, because the reshaped path
      // is the baseline the routed one must beat.
      if (!rb || in.points.size() < 2) continue;
      std::vector<Vec2> path(in.points.begin(), in.points.end());
      // Every pair starts from a fresh copy of the input points, with the ends moved to this
      // pair's anchors before the path is squared up.
      path.front() = *ra;
      path.back() = *rb;
      path = ortho_paths::orthogonalize_with_inserts(path, a, b);
      path = ortho_paths::simplify_orthogonal_path(path, false, false);
      if (!in.keep_shape) finish(path, a, b);
      Metrics metrics = measure(path, obstacles, others);
      if (!in.keep_shape) {
        // The router's path competes with the reshaped one for the same pair of sides. It may
        // return nothing, and then the reshaped path stands.
        if (auto routed = router(a, b, obstacles, *ra, *rb)) {
          ortho_paths::force_orthogonal(*routed);
          // Both forms are kept, raw and with finished legs, because finishing can turn a leg
          // inward or gain nothing.
          std::vector<Vec2> finished = *routed;
          finish(finished, a, b);
          const bool raw_outward =
              ortho_paths::endpoint_legs_leave_outward(*routed, a, in.start_transform, b, in.end_transform);
          const bool finished_outward =
              ortho_paths::endpoint_legs_leave_outward(finished, a, in.start_transform, b, in.end_transform);
          // The raw path is taken only if its legs leave outward and finishing either spoils that
          // or removes no crossing. With one crossing raw and one finished, raw wins; with one raw
          // and none finished, the finished path wins.
          std::vector<Vec2>& candidate =
              raw_outward && (!finished_outward || count_contour_crossings(finished, obstacles) >=
                                                       count_contour_crossings(*routed, obstacles))
                  ? *routed
                  : finished;
          const Metrics m = measure(candidate, obstacles, others);
          const auto key = [](const Metrics& x) { return std::tuple(x.crossings, x.turns, x.lines, x.length); };
          // Tuples compare from left to right, so no crossings with four turns beats one crossing
          // with two turns. On a full tie the reshaped existing path stays.
          if (key(m) < key(metrics)) {
            path = std::move(candidate);
            metrics = m;
          }
        }
      }
      // A path through an obstacle is never a candidate, however short, so crossings can be left
      // out of the ranking below.
      if (metrics.crossings != 0) continue;
      const int side_changes = (a != start.side ? 1 : 0) + (b != end.side ? 1 : 0);
      // Turns come first, then changes of side, then lines crossed and length. Two turns with both
      // sides changed beat three turns on the stored sides, but at equal turns the stored sides
      // beat a merely shorter path.
      const auto key = [](const Metrics& x, int k) { return std::tuple(x.turns, k, x.lines, x.length); };
      if (!best || key(metrics, side_changes) < key(best->metrics, best->side_changes)) {
        best = Best{std::move(path), a, b, metrics, side_changes};
      }
    }
  }
  if (!best) return std::nullopt;

  const Side a = best->a, b = best->b;
  // The search ran between box edges; these are the outline points the route has to reach.
  const auto ca = resolve_anchor_for_side_commit(start, world, a, in.preview);
  const auto cb = resolve_anchor_for_side_commit(end, world, b, in.preview);
  // The targets are excluded now, because the stub from the box edge to the outline runs inside
  // the target's own box and would otherwise count as a crossing.
  std::vector<EntityId> final_exclusion{in.line, start.target, end.target};
  if (const auto text = label_text(world, in.line)) final_exclusion.push_back(*text);
  const auto final_obstacles = collect_route_obstacles(world, final_exclusion, targets, in.preview);
  const auto acceptable = [&](const std::vector<Vec2>& path) {
    // The path must be axis-aligned within 0.001, leave both targets outward, keep the required
    // clearance and run through no remaining obstacle.
    return ortho_paths::is_axis_aligned(path, 0.001f) &&
           ortho_paths::endpoint_legs_leave_outward(path, a, in.start_transform, b, in.end_transform) &&
           ortho_paths::has_required_entry_clearance(path, a, in.start_transform, b, in.end_transform) &&
           count_contour_crossings(path, final_obstacles) == 0;
  };
  // Joined to the outline points, with the legs widened, else rebuilt.
  const auto finish_route_at_contours = [&](const std::vector<Vec2>& route) -> std::optional<std::vector<Vec2>> {
    for (const bool widen : {true, false}) {
      // Each attempt starts again from the untouched route, so the effects of a failed widening do
      // not reach the second try.
      std::vector<Vec2> path = route;
      ortho_paths::attach_contour_stubs(path, ca, cb, a, b);
      if (widen) {
        ortho_paths::expand_short_entry_corridors(path, a, in.start_transform, b, in.end_transform);
      } else {
        ortho_paths::enforce_entry_legs(path, a, in.start_transform, b, in.end_transform);
      }
      // Stubs and leg changes can leave slanted or redundant points, so the path is squared and
      // thinned before it is judged.
      ortho_paths::force_orthogonal(path);
      ortho_paths::remove_collinear_ortho(path);
      if (acceptable(path)) return path;
    }
    return std::nullopt;
  };
  if (auto path = finish_route_at_contours(best->path)) return ChosenRoute{std::move(*path), a, b};
  // The second chance routes directly between the outline points, on the sides already chosen. It
  // uses the router even when keep_shape is set, and it needs both points.
  if (!ca || !cb) return std::nullopt;
  const auto fallback = router(a, b, obstacles, *ca, *cb);
  if (!fallback) return std::nullopt;
  if (auto path = finish_route_at_contours(*fallback)) return ChosenRoute{std::move(*path), a, b};
  return std::nullopt;
}

void commit_reroute_line(VoskWorld& world, EntityId line, const Router& router) {
  const auto* stored_binding = world.get<LineBinding>(line);
  const auto* stored_polyline = world.get<PolylineGeometry>(line);
  if (stored_binding == nullptr || stored_polyline == nullptr) return;
  // Both are copied because the components are rewritten below while the old binding is still
  // being read.
  const LineBinding line_binding = *stored_binding;
  const PolylineGeometry polyline = *stored_polyline;

  // Finds where the label sits along the path, a gap's parameter taking precedence; with neither a
  // gap nor a label there is no point to preserve.
  std::optional<float> label_t;
  if (const auto* gap = world.get<LineGap>(line)) {
    label_t = gap->t;
  } else if (const auto* label = world.get<components::LineLabel>(line)) {
    label_t = label->position;
  }
  // Must be evaluated before the points are replaced: it is the label's place on the old path, in
  // line coordinates, handed on after the write.
  const std::optional<Vec2> label_point =
      label_t ? std::optional(label_utils::evaluate_polyline_at_t(polyline, *label_t)) : std::nullopt;

  const std::optional<Transform> transform =
      world.get<Transform>(line) != nullptr ? std::optional(*world.get<Transform>(line)) : std::nullopt;
  const auto target_transform = [&](const std::optional<LineBindingEnd>& end) -> std::optional<Transform> {
    if (!end) return std::nullopt;
    if (const auto* own = world.get<Transform>(end->target)) return *own;
    return std::nullopt;
  };
  // The target's box in world coordinates, or nothing for an unbound end or a target lacking a box
  // or Transform.
  const auto target_world_bounds = [&](const std::optional<LineBindingEnd>& end,
                                       const std::optional<Transform>& t) -> std::optional<BoundingBox> {
    const auto* box = end ? world.get<BoundingBox>(end->target) : nullptr;
    if (box == nullptr || !t) return std::nullopt;
    return box->to_world_rotated(t->position, t->scale, t->rotation);
  };
  const auto start_transform = target_transform(line_binding.start);
  const auto end_transform = target_transform(line_binding.end);

  // A line without a Transform has its points used as world coordinates directly, and the route is
  // then stored without conversion.
  const std::vector<Vec2> points =
      transform ? geometry_helpers::transform_polyline_points(polyline.points, *transform) : polyline.points;
  const auto chosen = choose_best_orthogonal_path_commit(
      world, ChooserInput{line, line_binding.start, line_binding.end, points, false, start_transform, end_transform},
      router);
  // Returns before anything is written, so a failed search leaves the points, sides, bounds and
  // label untouched.
  if (!chosen) return;

  std::optional<BoundingBox> local_bounds;
  if (auto* written = world.get_mut<PolylineGeometry>(line)) {
    written->points = chosen->path;
    if (transform) {
      // The route comes back in world coordinates and is stored in the line's own. The bounds
      // below are taken after this step for that reason.
      for (Vec2& p : written->points) p = coords::world_to_local(*transform, p);
    }
    // Handles belonged to the replaced points.
    written->handles.reset();
    written->user_routed = false;
    local_bounds = varkel_plugin_line_element::curve::bounds(*written);
  }
  // An automatic end's new side travels with the points, so a reload and other clients agree.
  if (auto* sides = world.get_mut<LineBinding>(line)) {
    bool changed = false;
    const auto take = [&](std::optional<LineBindingEnd>& end, Side side) {
      // Fixed ends need no update: local_anchor lets them route from their stored side alone, so
      // the chosen side is the one they have.
      if (!end || !std::holds_alternative<binding::AutoCenter>(end->anchor) || end->side == side) return;
      end->side = side;
      changed = true;
    };
    take(sides->start, chosen->start_side);
    take(sides->end, chosen->end_side);
    // Marked only on a real change, so a reroute that keeps its sides does not report the binding.
    if (changed) world.dirty.mark_component_changed<LineBinding>(line);
  }
  if (local_bounds) {
    // The stored box takes in both targets as well as the line itself. A line without a
    // BoundingBox is not given one here.
    if (auto* box = world.get_mut<BoundingBox>(line)) {
      // The targets' world boxes taken into the connector's frame.
      const auto local_box = [&](const std::optional<BoundingBox>& world_box) -> std::optional<BoundingBox> {
        if (!world_box || !transform) return world_box;
        // All four corners are needed because the line may be rotated. At 45 degrees and unit
        // scale, the two opposite corners of a 10 by 10 box alone would give a box with no height,
        // while four give about 14.1 by 14.1.
        const Vec2 corners[] = {world_box->min, {world_box->max.x, world_box->min.y}, world_box->max,
                                {world_box->min.x, world_box->max.y}};
        std::vector<Vec2> local;
        for (const Vec2 c : corners) local.push_back(coords::world_to_local(*transform, c));
        // Four points were just added, so the bounds exist and are dereferenced without a test.
        const auto box_of = geometry_helpers::polyline_bounds(local);
        return BoundingBox{box_of->first, box_of->second};
      };
      *box = union_optional_bounds(*local_bounds, local_box(target_world_bounds(line_binding.start, start_transform)),
                                   local_box(target_world_bounds(line_binding.end, end_transform)));
      world.dirty.mark_component_changed<BoundingBox>(line);
    }
  }
  world.dirty.mark_component_changed<PolylineGeometry>(line);
  // The label is handled last, once points and bounds are final: first its remembered point is
  // applied to the new path, then its transform is brought into line.
  geometry_helpers::preserve_label_point_after_geometry_change(world, line, label_point);
  labels::sync_line_label_transform(world, line);
}

}  // namespace varkel_plugin_line::reroute
