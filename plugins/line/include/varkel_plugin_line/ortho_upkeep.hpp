#pragma once
// An elbow connector following its elements. An automatic route is rerouted around what is in
// its way; while a drag lasts, the route chosen last is stretched to the new anchors each frame
// and stays while it is valid, replaced only by a strictly better fresh one. A hand-shaped route
// is stretched and kept while it stays clean, unless an automatic one saves turns at most 15 %
// longer. A step of the binding upkeep, which gives it what it found of the connector's ends.
#include <optional>
#include <unordered_map>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line::ortho_upkeep {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::components::PolylineGeometry;

// A connector's route during one drag (world points); the line system owns the cache.
struct DragRouteCacheEntry {
  std::vector<Vec2> baseline_points;  // the route when the drag first visited it
  std::optional<std::vector<Vec2>> route;
  std::optional<Side> start_side;
  std::optional<Side> end_side;
};
using DragRouteCache = std::unordered_map<EntityId, DragRouteCacheEntry>;

// One end of the visited connector as the binding upkeep found it.
struct VisitEnd {
  std::optional<Side> side;  // none: the end is absent or did not resolve
  bool moved = false;
  Vec2 point;  // the new point, the connector's frame; meaningful when moved
  std::optional<Transform> target_transform;  // world
  std::optional<BoundingBox> target_box;      // world
};

struct OrthoVisit {
  EntityId line;
  PolylineGeometry& polyline;  // written
  std::optional<Transform> transform;
  LineBinding& binding;  // the working binding: automatic ends take the route's sides
  VisitEnd start;
  VisitEnd end;
  bool dragging = false;
  const PreviewState* preview = nullptr;
  DragRouteCache& cache;
};

// What the binding upkeep continues with: whether an automatic end's side changed.
struct OrthoOutcome {
  bool sides_changed = false;
};

// Decides the connector's route and writes it (points, handles, "userRouted", working sides).
OrthoOutcome update_orthogonal_connector(const VoskWorld& world, OrthoVisit& visit, const reroute::Router& router);

// A hand-shaped route, stretched, stays when it is clean unless the automatic candidate has
// fewer turns and is at most 15 % longer.
[[nodiscard]] bool keeps_user_route(const std::vector<Vec2>& stretched, bool clean, const std::vector<Vec2>& candidate);

// The path between its legs reduced to one corner, taken when that keeps the point count or
// runs through neither target's box (the path turned to world by the transform). Fewer than
// five points come back unchanged.
[[nodiscard]] std::vector<Vec2> maybe_reduce_orthogonal_turns(std::vector<Vec2> path, std::optional<Side> start_side,
                                                              std::optional<Side> end_side,
                                                              const std::optional<BoundingBox>& start_box,
                                                              const std::optional<BoundingBox>& end_box,
                                                              const std::optional<Transform>& transform);

}  // namespace varkel_plugin_line::ortho_upkeep
