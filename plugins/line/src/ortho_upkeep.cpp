/*
 * Brings an orthogonal connector up to date after its ends or their targets changed.
 * update_orthogonal_connector first asks for a route, from the router and the drag cache for an
 * automatic line, or from the router alone for one the user shaped, and falls back to stretching,
 * repairing or rebuilding the stored points. Routes are compared and cached in world space, and a
 * chosen one is converted to the line's local space when stored. The visit is shared state: its
 * polyline, bindings and drag cache are written here. While dragging, the cache entry carries the
 * last route from one visit to the next.
 */
#include <varkel_plugin_line/ortho_upkeep.hpp>

#include <cmath>
#include <variant>

#include <varkel_plugin_line/anchors.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/fallback_paths.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::ortho_upkeep {
namespace {

using Path = std::vector<Vec2>;
using reroute::ChosenRoute;
namespace binding = varkel_plugin_line_element::binding;
namespace coords = varkel_plugin_line_element::coords;
namespace op = ortho_paths;

// The order matters: the elbows put in for diagonals can line up with existing points, and the
// second step removes those.
void tidy(Path& path) {
  op::force_orthogonal(path);
  op::remove_collinear_ortho(path);
}

// Without a transform the points are taken to be in world space already and are returned
// unchanged; to_local follows the same rule.
Path to_world(const Path& local, const std::optional<Transform>& transform) {
  return transform ? geometry_helpers::transform_polyline_points(local, *transform) : local;
}

Path to_local(Path world, const std::optional<Transform>& transform) {
  if (transform) {
    for (Vec2& p : world) p = coords::world_to_local(*transform, p);
  }
  return world;
}

// Gathers the line itself, the given entities that are set, and the text entity of the line's
// label, if it has one.
std::vector<EntityId> exclusion(const VoskWorld& world, EntityId line, std::initializer_list<std::optional<EntityId>> more) {
  std::vector<EntityId> out{line};
  for (const auto& entity : more) {
    if (entity) out.push_back(*entity);
  }
  if (const auto* label = world.get<components::LineLabel>(line)) out.push_back(label->text_entity);
  return out;
}

std::optional<EntityId> target_of(const std::optional<binding::LineBindingEnd>& end) {
  if (!end) return std::nullopt;
  return end->target;
}

// The cached route stretched to the anchors of its sides and reshaped; none when it cannot be
// built or is not valid.
std::optional<ChosenRoute> shaped_cached_candidate(const VoskWorld& world, const OrthoVisit& v,
                                                   const DragRouteCacheEntry& entry) {
  // Needs a whole entry and both ends bound, since the anchors are resolved anew from the bindings
  // for the cached sides.
  if (!entry.route || !entry.start_side || !entry.end_side || !v.binding.start || !v.binding.end) return std::nullopt;
  const Side a = *entry.start_side, b = *entry.end_side;
  const auto s = reroute::resolve_anchor_for_side_commit(*v.binding.start, world, a, v.preview);
  const auto e = reroute::resolve_anchor_for_side_commit(*v.binding.end, world, b, v.preview);
  if (!s || !e) return std::nullopt;
  const auto& st = v.start.target_transform;
  const auto& et = v.end.target_transform;
  // Legs are rebuilt on the stretched route and then lengthened, with a tidy after each step
  // because moving points can leave diagonals or collinear points.
  Path p = fallback_paths::reflow_orthogonal(*entry.route, *s, *e);
  tidy(p);
  op::enforce_entry_legs(p, a, st, b, et);
  tidy(p);
  op::expand_short_entry_corridors(p, a, st, b, et);
  tidy(p);
  // Widening does not touch a two-point path or a leg that points inward, so clearance can still
  // be short. The cached shape is then given up for a plain path between the same anchors and
  // sides.
  if (!op::has_required_entry_clearance(p, a, st, b, et)) {
    p = fallback_paths::build_orthogonal_points(a, st, b, et, *s, *e);
    tidy(p);
  }
  const auto obstacles = reroute::collect_route_obstacles(
      world, exclusion(world, v.line, {v.binding.start->target, v.binding.end->target}),
      reroute::owner_target_ids(v.binding), nullptr);
  // The result must lie on the axes, cross no contour and leave both elements outward; otherwise
  // the cache offers nothing and the caller relies on the router.
  if (!op::is_axis_aligned(p, 0.001f) || reroute::count_contour_crossings(p, obstacles) != 0 ||
      !op::endpoint_legs_leave_outward(p, a, st, b, et)) {
    return std::nullopt;
  }
  return ChosenRoute{std::move(p), a, b};
}

std::optional<ChosenRoute> choose(const VoskWorld& world, const OrthoVisit& v, const Path& reference,
                                  const reroute::Router& router) {
  return reroute::choose_best_orthogonal_path_commit(
      world,
      reroute::ChooserInput{v.line, v.binding.start, v.binding.end, reference, false, v.start.target_transform,
                            v.end.target_transform, v.preview},
      router);
}

// Offers a replacement for a route the user shaped, or none when that route should stay. The
// stretched route is both the router's reference and the one the candidate is judged against.
std::optional<ChosenRoute> user_routed_route(const VoskWorld& world, const OrthoVisit& v, Vec2 first, Vec2 last,
                                             const reroute::Router& router) {
  const Path stretched = to_world(fallback_paths::reflow_orthogonal(v.polyline.points, first, last), v.transform);
  // Unlike the automatic case, the bound targets are not put on the exclusion list.
  const auto obstacles = reroute::collect_route_obstacles(world, exclusion(world, v.line, {}),
                                                          reroute::owner_target_ids(v.binding), v.preview);
  const bool clean = op::is_axis_aligned(stretched, 0.001f) &&
                     reroute::count_contour_crossings(stretched, obstacles) == 0 &&
                     op::endpoint_legs_leave_outward(stretched, v.start.side, v.start.target_transform, v.end.side,
                                                     v.end.target_transform);
  auto candidate = choose(world, v, stretched, router);
  if (!candidate) return std::nullopt;
  if (keeps_user_route(stretched, clean, candidate->path)) return std::nullopt;
  return candidate;
}

// Weighs a cached route against a freshly chosen one; `w` is the stored path in world space. None
// comes back only when neither could be had.
std::optional<ChosenRoute> automatic_route(const VoskWorld& world, OrthoVisit& v, const Path& w,
                                           const reroute::Router& router) {
  const auto cached_entry = v.cache.find(v.line);
  DragRouteCacheEntry* entry = cached_entry != v.cache.end() ? &cached_entry->second : nullptr;
  Path reference = w;
  std::optional<ChosenRoute> cached;
  if (v.dragging) {
    // The side an end really leaves by is read from its first segment, taken as a direction away
    // from the element. At the end that is the second-last point minus the last.
    std::optional<Side> start_guess = v.start.side, end_guess = v.end.side;
    if (w.size() >= 2 && v.start.side) {
      start_guess = anchors::side_matching_world_direction(v.start.target_transform, *v.start.side,
                                                           {w[1].x - w[0].x, w[1].y - w[0].y});
    }
    if (w.size() >= 2 && v.end.side) {
      const std::size_t n = w.size();
      end_guess = anchors::side_matching_world_direction(v.end.target_transform, *v.end.side,
                                                         {w[n - 2].x - w[n - 1].x, w[n - 2].y - w[n - 1].y});
    }
    // The first visit of a drag records the path as the baseline. It is also offered as a cached
    // route, but only when both sides are known, as shaped_cached_candidate needs all three.
    if (entry == nullptr) {
      DragRouteCacheEntry fresh{w, std::nullopt, std::nullopt, end_guess};
      if (start_guess && end_guess) {
        fresh.route = w;
        fresh.start_side = start_guess;
      }
      entry = &v.cache.insert_or_assign(v.line, std::move(fresh)).first->second;
    }
    // The router keeps getting the baseline, not the previous visit's route, so small changes do
    // not pile up in the reference over a long drag.
    reference = entry->baseline_points;
  } else if (entry != nullptr && entry->route && entry->start_side && entry->end_side) {
    // Once the drag is over, a complete entry is used exactly as last stored, without reshaping.
    cached = ChosenRoute{*entry->route, *entry->start_side, *entry->end_side};
  }
  if (!cached && entry != nullptr) cached = shaped_cached_candidate(world, v, *entry);
  auto fresh = choose(world, v, reference, router);

  std::optional<ChosenRoute> route;
  if (cached && fresh) {
    const auto obstacles = reroute::collect_route_obstacles(
        world, exclusion(world, v.line, {target_of(v.binding.start), target_of(v.binding.end)}),
        reroute::owner_target_ids(v.binding), v.preview);
    const int fresh_c = reroute::count_contour_crossings(fresh->path, obstacles);
    const int cached_c = reroute::count_contour_crossings(cached->path, obstacles);
    // Fewer crossings win, then fewer turns. On a full tie the cached route stays: 0 crossings and
    // 3 turns on both sides keeps the cached one, so the line does not jump between equal shapes.
    const bool fresher = fresh_c < cached_c || (fresh_c == cached_c && op::orthogonal_turn_count(fresh->path) <
                                                                          op::orthogonal_turn_count(cached->path));
    route = fresher ? std::move(fresh) : std::move(cached);
  } else {
    route = fresh ? std::move(fresh) : std::move(cached);
  }
  // Stores the winner for the next visit to stretch. baseline_points is left as it was when the
  // entry was made.
  if (v.dragging && entry != nullptr && route) {
    entry->route = route->path;
    entry->start_side = route->start_side;
    entry->end_side = route->end_side;
  }
  return route;
}

// Where an automatic end would sit during the drag when the other end's point calls for
// another side: that side and its centre, world.
struct DragSide {
  Side side;
  Vec2 point;
};
std::optional<DragSide> drag_automatic_side(const VoskWorld& world, const std::optional<binding::LineBindingEnd>& end,
                                            const VisitEnd& visit_end, Vec2 other) {
  // Only an end with an automatic centre anchor may change side; other anchors hold a place that
  // must not move.
  if (!end || !visit_end.side || !visit_end.target_transform ||
      !std::holds_alternative<binding::AutoCenter>(end->anchor)) {
    return std::nullopt;
  }
  const auto* box = world.get<BoundingBox>(end->target);
  if (box == nullptr) return std::nullopt;
  const auto* geometry = world.get<varkel_plugin_shape_element::components::Geometry>(end->target);
  const Side side = anchors::choose_auto_side(*box, *visit_end.target_transform, *visit_end.side, geometry, other);
  // No change of side means none, and the caller goes on with the point it already has.
  if (side == *visit_end.side) return std::nullopt;
  return DragSide{side, coords::local_to_world(*visit_end.target_transform,
                                               varkel_plugin_line_element::anchors::side_center_local_geom(
                                                   *box, side, geometry))};
}

}  // namespace

// An unclean route is never kept. A clean one stays unless the candidate has fewer turns and is at
// most 15 % longer: against a route of 4 turns and length 200, a candidate of 2 turns wins at 220
// but not at 240.
bool keeps_user_route(const std::vector<Vec2>& stretched, bool clean, const std::vector<Vec2>& candidate) {
  return clean && (op::orthogonal_turn_count(candidate) >= op::orthogonal_turn_count(stretched) ||
                   op::path_length(candidate) > 1.15f * op::path_length(stretched));
}

// Tries to replace everything between the two legs with one corner. With top and left sides,
// (0,0), (0,-20), (40,-20), (40,-60), (80,-60), (100,-60) keeps its legs and gets the corner
// (0,-60), which makes five points of six.
std::vector<Vec2> maybe_reduce_orthogonal_turns(std::vector<Vec2> path, std::optional<Side> start_side,
                                                std::optional<Side> end_side, const std::optional<BoundingBox>& start_box,
                                                const std::optional<BoundingBox>& end_box,
                                                const std::optional<Transform>& transform) {
  const std::size_t n = path.size();
  if (n < 5) return path;
  // s and k are the inner ends of the legs. An end without a side has no leg to protect, so its
  // own point is used.
  const std::size_t s = start_side ? 1 : 0;
  const std::size_t k = n - 1 - (end_side ? 1 : 0);
  const Vec2 a = path[s], b = path[k];
  // The two possible corners: `across` leaves a horizontally and arrives at b vertically, `along`
  // does the reverse.
  const Vec2 across{b.x, a.y}, along{a.x, b.y};
  const auto vertical = [](Vec2 p, Vec2 q) { return std::abs(q.y - p.y) > std::abs(q.x - p.x); };
  std::optional<Vec2> start_vote, end_vote;
  // An end votes for the corner that lets its leg run on straight, which saves a turn there.
  if (start_side) start_vote = vertical(path[0], a) ? along : across;
  if (end_side) end_vote = vertical(b, path[k + 1]) ? across : along;
  // Used when no end votes or the two disagree, as with two vertical legs: the shorter axis is
  // travelled first.
  Vec2 corner = std::abs(b.x - a.x) <= std::abs(b.y - a.y) ? across : along;
  if (start_vote && end_vote) {
    if (*start_vote == *end_vote) corner = *start_vote;
  } else if (start_vote || end_vote) {
    corner = start_vote ? *start_vote : *end_vote;
  }
  Path reduced(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(s + 1));
  const float dx = corner.x - reduced.back().x, dy = corner.y - reduced.back().y;
  if (dx * dx + dy * dy > 1e-4f) reduced.push_back(corner);
  reduced.insert(reduced.end(), path.begin() + static_cast<std::ptrdiff_t>(k), path.end());
  if (reduced.size() == n) return reduced;
  // A shortcut that runs through either end's box is dropped, and the path comes back as it was.
  if (fallback_paths::local_path_crosses_bounds(start_box, reduced, transform) ||
      fallback_paths::local_path_crosses_bounds(end_box, reduced, transform)) {
    return path;
  }
  return reduced;
}

// The outcome reports whether a binding took another side. An empty polyline is left untouched.
OrthoOutcome update_orthogonal_connector(const VoskWorld& world, OrthoVisit& v, const reroute::Router& router) {
  OrthoOutcome outcome;
  PolylineGeometry& polyline = v.polyline;
  if (polyline.points.empty()) return outcome;
  const Path stored = polyline.points;
  // An end that moved supplies its new point, the other keeps its stored one. The stretching below
  // pins the path to these two.
  const Vec2 first = v.start.moved ? v.start.point : stored.front();
  const Vec2 last = v.end.moved ? v.end.point : stored.back();
  const Path w = to_world(stored, v.transform);

  const auto route = polyline.user_routed ? user_routed_route(world, v, first, last, router)
                                          : automatic_route(world, v, w, router);
  const auto& st = v.start.target_transform;
  const auto& et = v.end.target_transform;
  if (route) {
    polyline.points = to_local(route->path, v.transform);
    // A chosen route replaces the user's shape, so the line counts as automatic from here on and
    // the old handles no longer match its points.
    polyline.user_routed = false;
    polyline.handles.reset();
    const auto take = [&](std::optional<binding::LineBindingEnd>& end, Side side) {
      // Only automatic ends adopt the route's side. The flag is set on a real change, so taking
      // the same route again reports nothing.
      if (!end || !std::holds_alternative<binding::AutoCenter>(end->anchor) || end->side == side) return;
      end->side = side;
      outcome.sides_changed = true;
    };
    take(v.binding.start, route->start_side);
    take(v.binding.end, route->end_side);
    return outcome;
  }
  // No better route was found, so the user's shape is only stretched. During a drag all its points
  // stay; afterwards it is simplified with both leg points protected.
  if (polyline.user_routed) {
    if (v.dragging) {
      polyline.points = fallback_paths::reflow_orthogonal(stored, first, last);
      polyline.handles.reset();
    } else {
      polyline.points = op::simplify_orthogonal_path(fallback_paths::reflow_orthogonal(stored, first, last), true, true);
    }
    return outcome;
  }
  // Repairs a stored path of more than three points when no route was found. The stages build on
  // one another, so their order counts.
  if (!v.dragging && stored.size() > 3) {
    Path p = fallback_paths::reflow_orthogonal(stored, first, last);
    p = op::orthogonalize_with_inserts(p, v.start.side, v.end.side);
    // Leg points are not protected yet, because the next step builds the legs anew.
    p = op::simplify_orthogonal_path(p, false, false);
    op::enforce_entry_legs(p, v.start.side, st, v.end.side, et);
    // The new legs may join the interior diagonally, so the path is squared up again, and from now
    // on the legs of sided ends are protected.
    p = op::orthogonalize_with_inserts(p, v.start.side, v.end.side);
    p = op::simplify_orthogonal_path(p, v.start.side.has_value(), v.end.side.has_value());
    p = maybe_reduce_orthogonal_turns(std::move(p), v.start.side, v.end.side, v.start.target_box, v.end.target_box,
                                      v.transform);
    // With no boxes given, the symmetric shape for facing sides is judged by turns and length
    // alone.
    op::finalize_entry_legs(p, v.start.side, st, v.end.side, et, {});
    polyline.points = std::move(p);
    return outcome;
  }
  // Reached while dragging, or when the stored path has too few points to repair: the path is
  // built afresh from its two ends.
  std::optional<Side> start_side = v.start.side, end_side = v.end.side;
  Vec2 from = first, to = last;
  if (v.dragging) {
    if (const auto moved = drag_automatic_side(world, v.binding.start, v.start, last)) {
      start_side = moved->side;
      from = moved->point;
    }
    // Measured against `first`, not the `from` that may just have changed, so neither end's choice
    // of side depends on which was handled first.
    if (const auto moved = drag_automatic_side(world, v.binding.end, v.end, first)) {
      end_side = moved->side;
      to = moved->point;
    }
  }
  polyline.points = fallback_paths::build_orthogonal_points(start_side, st, end_side, et, from, to);
  polyline.handles.reset();
  return outcome;
}

}  // namespace varkel_plugin_line::ortho_upkeep
