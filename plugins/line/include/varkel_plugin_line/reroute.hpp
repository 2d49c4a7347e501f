#pragma once
// The route of an elbow connector bound at both ends: the best pair of sides and orthogonal
// path between its two elements, around every other element, crossing few other connectors and
// turning little; and the reroute that writes it into the connector when an edit blocked it.
// The chooser is shared by the reroute, the binding upkeep during drags and the properties panel.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/routing.hpp>

namespace varkel_plugin_line::reroute {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::LineBindingEnd;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::routing::Obstacle;
using varkel_plugin_line_element::routing::Route;

// The elbow router: route_orthogonal on a board, a counting stand-in in tests.
using Router = std::function<std::optional<Route>(std::optional<Side>, std::optional<Side>, std::span<const Obstacle>,
                                                  Vec2, Vec2)>;
[[nodiscard]] Router default_router();

// The side first, then the others in the order top, right, bottom, left.
[[nodiscard]] std::array<Side, 4> side_candidates(Side side);

// Where a route leaves the target on the side: the box side's centre for an automatic end, a
// fixed end's point (none on another side), an outline point pushed out onto the box side's
// line. The target stands where the preview puts it, else where it is committed.
[[nodiscard]] std::optional<Vec2> resolve_route_anchor_for_side_commit(const LineBindingEnd& end,
                                                                       const VoskWorld& world, Side side,
                                                                       const PreviewState* preview);
// Where the connector touches the target: the same, on the outline (an automatic end at the
// outline's side centre) and not pushed.
[[nodiscard]] std::optional<Vec2> resolve_anchor_for_side_commit(const LineBindingEnd& end, const VoskWorld& world,
                                                                 Side side, const PreviewState* preview);

// A closed or filled polyline stands in the way like a shape.
[[nodiscard]] bool is_shape_polyline(const VoskWorld& world, EntityId entity);
// A group that holds neither target.
[[nodiscard]] bool is_group_obstacle(const VoskWorld& world, EntityId entity, std::span<const EntityId> targets);
// The start's target, then the end's.
[[nodiscard]] std::vector<EntityId> owner_target_ids(const LineBinding& binding);
// The world boxes of every shape, shape-like polyline and group in the way that is not excluded,
// in the world's query order; an entity without a world placement is left out.
[[nodiscard]] std::vector<Obstacle> collect_route_obstacles(const VoskWorld& world, std::span<const EntityId> exclusion,
                                                            std::span<const EntityId> targets,
                                                            const PreviewState* preview);
// How many obstacles some segment runs through.
[[nodiscard]] int count_contour_crossings(std::span<const Vec2> path, std::span<const Obstacle> obstacles);
// The box grown by each given box.
[[nodiscard]] BoundingBox union_optional_bounds(BoundingBox box, const std::optional<BoundingBox>& a,
                                                const std::optional<BoundingBox>& b);

struct ChosenRoute {
  std::vector<Vec2> path;  // world
  Side start_side = Side::Top;
  Side end_side = Side::Top;
};

struct ChooserInput {
  EntityId line;
  std::optional<LineBindingEnd> start;
  std::optional<LineBindingEnd> end;
  std::span<const Vec2> points;  // the connector's current points, world
  // Keep the current path's shape: no routing and no finishing of legs in the side search.
  bool keep_shape = false;
  // Only for the side normals of the legs.
  std::optional<Transform> start_transform;
  std::optional<Transform> end_transform;
  const PreviewState* preview = nullptr;
};

// Up to 16 side pairs (a fixed end keeps its side), each with the current path adapted and,
// unless the shape is kept, a routed path; paths through an element are refused, then the
// fewest turns, side changes, crossed connectors and the shortest win. The winner is joined to
// the outlines. None without both ends or without a clean route.
[[nodiscard]] std::optional<ChosenRoute> choose_best_orthogonal_path_commit(const VoskWorld& world,
                                                                            const ChooserInput& input,
                                                                            const Router& router);

// Reroutes the elbow connector when a route is found: its points (local), no handles, not
// user-routed, the sides of automatic ends, its bounds, and its label kept where it was.
void commit_reroute_line(VoskWorld& world, EntityId line, const Router& router);

}  // namespace varkel_plugin_line::reroute
