/*
 * Tracks bound elbows, that is orthogonal polylines with a bound end, and has those rerouted whose
 * path an obstacle crosses. Obstacle boxes and elbow boxes are held in world space in two spatial
 * indexes, each mirrored by a map from entity to box. Both follow the world's dirty set, either
 * one entity at a time or, once marked stale, by gathering everything again. The rerouting step
 * first brings this state up to date, then reroutes elbows crossed by moved boxes, and last tests
 * the elbows still marked untested and reroutes the blocked ones.
 */
#include <varkel_plugin_line/reroute_triggers.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/ortho_paths.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line::reroute_triggers {
namespace {

using components::LineLabel;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
namespace core = varkel_core::components;
namespace key = varkel_core::component_type;

// Later code dereferences the polyline and binding of a tracked elbow without a null check and
// relies on this test having passed. Two points are the least that form a segment.
bool bound_elbow(const VoskWorld& world, EntityId e) {
  const auto* polyline = world.get<PolylineGeometry>(e);
  const auto* binding = world.get<LineBinding>(e);
  return polyline != nullptr && polyline->orthogonal && polyline->points.size() >= 2 && binding != nullptr &&
         (binding->start || binding->end);
}

std::vector<Vec2> world_points(const VoskWorld& world, EntityId e) {
  // The entity must have a PolylineGeometry. If no world transform resolves, the local points are
  // returned unchanged.
  const auto& polyline = *world.get<PolylineGeometry>(e);
  if (const auto t = varkel_core::world_transform::resolve_world_transform(world, e)) {
    return geometry_helpers::transform_polyline_points(polyline.points, *t);
  }
  return polyline.points;
}

std::optional<BoundingBox> box_of(std::span<const Vec2> points) {
  const auto extent = geometry_helpers::polyline_bounds(points);
  if (!extent) return std::nullopt;
  return BoundingBox{extent->first, extent->second};
}

// A route obstacle for some connector: a shape, a shape-like polyline or a group.
std::optional<BoundingBox> obstacle_box(const VoskWorld& world, EntityId e) {
  const auto* box = world.get<BoundingBox>(e);
  if (box == nullptr) return std::nullopt;
  // A group passes on its Group component alone. Whether it obstructs a particular connector
  // depends on that connector's targets, so reroute_blocked asks that later.
  if (world.get<Geometry>(e) == nullptr && !reroute::is_shape_polyline(world, e) &&
      world.get<core::Group>(e) == nullptr) {
    return std::nullopt;
  }
  const auto t = varkel_core::world_transform::resolve_world_transform(world, e);
  if (!t) return std::nullopt;
  return box->to_world_rotated(t->position, t->scale, t->rotation);
}

// Connectors in query order: a pass over the connectors only when there is an order to find.
std::vector<EntityId> in_query_order(const VoskWorld& world, const varkel_core::dirty::EntitySet& queued) {
  std::vector<EntityId> ordered;
  // Zero or one entity has no order to settle, so the set is copied as it is. With two or more, an
  // entity without PolylineGeometry would drop out in the pass below.
  if (queued.size() < 2) {
    ordered.assign(queued.begin(), queued.end());
    return ordered;
  }
  world.each<PolylineGeometry>([&](EntityId e, const PolylineGeometry&) {
    if (queued.contains(e)) ordered.push_back(e);
  });
  return ordered;
}

}  // namespace

void RerouteTriggers::track_ancestors(const VoskWorld& world, EntityId e) {
  // Parent links come from outside data: a cycle ends the walk.
  for (const auto* parent = world.get<core::Parent>(e); parent != nullptr;
       parent = world.get<core::Parent>(parent->entity)) {
    // An ancestor already in the set ends the walk too, because the walk that added it went on to
    // record those above it. If A sits in G1 and G1 in G2, A records both, and its sibling B stops
    // at G1.
    if (!ancestors_.insert(parent->entity).second) break;
  }
}

// Marks elbows whose indexed box meets this one, since an obstacle appearing, moving or leaving
// there can change their last verdict. Elbows elsewhere keep theirs.
void RerouteTriggers::untest_near(const BoundingBox& box) {
  for (const EntityId e : elbows_.query_aabb(box.min.x, box.min.y, box.max.x, box.max.y)) untested_.insert(e);
}

// Gathers both indexes from nothing and clears the stale mark. Earlier verdicts are dropped, so
// each bound elbow goes back to untested.
void RerouteTriggers::rebuild(const VoskWorld& world) {
  obstacle_boxes_.clear();
  elbow_boxes_.clear();
  ancestors_.clear();
  untested_.clear();
  blocked_.clear();
  std::vector<std::pair<EntityId, BoundingBox>> obstacles, elbows;
  world.each<BoundingBox>([&](EntityId e, const BoundingBox&) {
    if (const auto box = obstacle_box(world, e)) {
      obstacles.emplace_back(e, *box);
      track_ancestors(world, e);
    }
  });
  world.each<PolylineGeometry>([&](EntityId e, const PolylineGeometry&) {
    if (!bound_elbow(world, e)) return;
    if (const auto box = box_of(world_points(world, e))) elbows.emplace_back(e, *box);
    // An elbow without a box is still queued for testing; the test then finds it clear.
    untested_.insert(e);
    track_ancestors(world, e);
  });
  for (const auto& [e, box] : obstacles) obstacle_boxes_.emplace(e, box);
  for (const auto& [e, box] : elbows) elbow_boxes_.emplace(e, box);
  obstacles_.assign(obstacles);
  elbows_.assign(elbows);
  stale_ = false;
}

// Handles the entity in both roles, first as obstacle and then as elbow, removing its old entry
// before adding a new one. A change that ends a role therefore leaves nothing behind in the
// indexes.
void RerouteTriggers::refresh(const VoskWorld& world, EntityId e) {
  if (const auto old = obstacle_boxes_.find(e); old != obstacle_boxes_.end()) {
    // The area around the old box has to be retested as well as the new one: an obstacle moving
    // away may free an elbow, and one arriving may block another.
    untest_near(old->second);
    obstacles_.remove(e);
    obstacle_boxes_.erase(old);
  }
  if (const auto box = obstacle_box(world, e)) {
    obstacles_.insert(e, *box);
    obstacle_boxes_.insert_or_assign(e, *box);
    untest_near(*box);
    track_ancestors(world, e);
  }
  elbows_.remove(e);
  elbow_boxes_.erase(e);
  blocked_.erase(e);
  // This has to follow the untest_near calls, which may have just queued this same entity. Left in
  // the set after losing its binding, it would be dereferenced in reroute_blocked.
  untested_.erase(e);
  if (!bound_elbow(world, e)) return;
  if (const auto box = box_of(world_points(world, e))) {
    elbows_.insert(e, *box);
    elbow_boxes_.insert_or_assign(e, *box);
  }
  untested_.insert(e);
  track_ancestors(world, e);
}

// Brings the tracked state in line with the dirty set. Once stale, further changes are ignored,
// because the next rebuild reads the world afresh. Created or despawned entities lead to a rebuild
// rather than single refreshes.
void RerouteTriggers::note_changes(const VoskWorld& world) {
  const auto& dirty = world.dirty;
  if (stale_ || dirty.is_empty()) return;
  if (dirty.all_changed || !dirty.despawned.empty() || !dirty.created.empty()) {
    stale_ = true;
    return;
  }
  const auto changed = dirty.entities_for_components(
      {key::key_of<Transform>(), key::key_of<BoundingBox>(), key::key_of<Geometry>(), key::key_of<PolylineGeometry>(),
       key::key_of<LineBinding>(), key::key_of<LineLabel>(), key::key_of<core::Parent>(), key::key_of<core::Group>(),
       key::key_of<core::GroupMembers>()});
  // A group's obstacle standing depends on its members, and a parent's move moves its
  // children unmarked: such changes are rare, and everything is gathered again.
  const bool structural = std::ranges::any_of(changed, [&](EntityId e) {
    return ancestors_.contains(e) || world.get<core::Group>(e) != nullptr ||
           dirty.is_component_changed<core::Group>(e) || dirty.is_component_changed<core::GroupMembers>(e) ||
           dirty.is_component_changed<core::Parent>(e);
  });
  if (structural) {
    stale_ = true;
    return;
  }
  for (const EntityId e : changed) refresh(world, e);
}

// Works in two rounds: moved boxes against nearby elbows, then untested elbows against nearby
// obstacles. The skip entries hold back elbows in the first round and are not consulted in the
// second.
void RerouteTriggers::reroute_blocked(VoskWorld& world, const ortho_upkeep::DragRouteCache& skip,
                                      const reroute::Router& router) {
  note_changes(world);
  if (stale_) rebuild(world);

  // Moved obstacles: only elbows whose box meets a moved box can cross it.
  varkel_core::dirty::EntitySet queued;
  for (const EntityId m : world.dirty.entities_for_components({key::key_of<Transform>()})) {
    const bool line = world.get<LineGeometry>(m) != nullptr || world.get<PolylineGeometry>(m) != nullptr;
    // Parented entities are passed over in this round, as are lines and polylines that carry no
    // shape Geometry.
    if (world.get<core::Parent>(m) != nullptr || (line && world.get<Geometry>(m) == nullptr)) continue;
    const auto* local = world.get<BoundingBox>(m);
    const auto t = varkel_core::world_transform::resolve_world_transform(world, m);
    if (local == nullptr || !t) continue;
    const BoundingBox box = local->to_world_rotated(t->position, t->scale, t->rotation);
    for (const EntityId e : elbows_.query_aabb(box.min.x, box.min.y, box.max.x, box.max.y)) {
      if (queued.contains(e) || skip.contains(e)) continue;
      const auto& binding = *world.get<LineBinding>(e);
      // An elbow touches the shape it is bound to, so a moved target does not count as crossing
      // its own connector.
      if ((binding.start && binding.start->target == m) || (binding.end && binding.end->target == m)) continue;
      const auto points = world_points(world, e);
      // Writing the bound as i + 1 avoids unsigned wraparound on an empty list. Three points give
      // the segments 0 to 1 and 1 to 2.
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (ortho_paths::segment_crosses_bounds_inset(box, points[i], points[i + 1])) {
          queued.insert(e);
          break;
        }
      }
    }
  }
  for (const EntityId e : in_query_order(world, queued)) reroute::commit_reroute_line(world, e, router);

  const auto reshaped = world.dirty.entities_for_components(
      {key::key_of<Transform>(), key::key_of<BoundingBox>(), key::key_of<Geometry>()});
  const bool shape_changed = std::ranges::any_of(reshaped, [&](EntityId e) {
    return world.get<Geometry>(e) != nullptr || reroute::is_shape_polyline(world, e);
  });
  // The commits above may have changed elbow routes, so boxes and marks are brought up to date
  // before the second round reads them.
  note_changes(world);
  if (stale_) rebuild(world);
  // Returning here leaves the untested set intact, so those elbows wait for a later call in which
  // a shape has changed.
  if (!shape_changed) return;
  // Changed shapes: every bound elbow counts, but one found clear stays clear until it or an
  // obstacle near it changes.
  for (const EntityId e : std::exchange(untested_, {})) {
    const auto& binding = *world.get<LineBinding>(e);
    // The elbow itself, its bound targets and its label's text entity may all turn up among the
    // obstacles near its route, and none of them should block it.
    std::vector<EntityId> exclusion{e};
    if (binding.start) exclusion.push_back(binding.start->target);
    if (binding.end) exclusion.push_back(binding.end->target);
    if (const auto* label = world.get<LineLabel>(e)) exclusion.push_back(label->text_entity);
    const auto points = world_points(world, e);
    const auto targets = reroute::owner_target_ids(binding);
    const auto box = box_of(points);
    // The box query merely narrows the candidates. An L-shaped route from (0,0) through (10,0) to
    // (10,10) has a box covering (2,8), yet an obstacle there misses both segments, hence the
    // crossing count below.
    const bool blocked = box && std::ranges::any_of(obstacles_.query_aabb(box->min.x, box->min.y, box->max.x, box->max.y),
                                                    [&](EntityId o) {
      if (std::ranges::find(exclusion, o) != exclusion.end()) return false;
      if (world.get<Geometry>(o) == nullptr && !reroute::is_shape_polyline(world, o) &&
          !reroute::is_group_obstacle(world, o, targets)) {
        return false;
      }
      const std::array<varkel_plugin_line_element::routing::Obstacle, 1> one{{{std::nullopt, obstacle_boxes_.at(o)}}};
      return reroute::count_contour_crossings(points, one) > 0;
    });
    if (blocked) {
      blocked_.insert(e);
    } else {
      blocked_.erase(e);
    }
  }
  // Covers the whole blocked set, including elbows found blocked in an earlier call and not
  // retested in this one.
  for (const EntityId e : in_query_order(world, blocked_)) reroute::commit_reroute_line(world, e, router);
}

}  // namespace varkel_plugin_line::reroute_triggers
