#pragma once
// The line joining every child node to its parent: a cubic curve or an elbow from the
// parent's edge to the child's, routed around the other visible nodes when the direct shape
// would cross one. A connector is a non-selectable entity of its own, drawn by the
// line-element plugin and never stored.
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/routing.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/layout.hpp>

namespace varkel_plugin_mind_map::connectors {

using components::EntityId;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::HandleList;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_line_element::routing::Obstacle;
using RouteSide = varkel_plugin_line_element::routing::Side;

// The child node whose incoming branch the connector draws, and its map's root.
struct MindMapConnector {
  EntityId root;
  EntityId node;
  friend bool operator==(const MindMapConnector&, const MindMapConnector&) = default;
};

// A connector's shape with its box (grown by 8): a cubic, or a path (rounded with handles, or
// an elbow).
struct RoutedShape {
  std::variant<LineGeometry, PolylineGeometry> line;
  BoundingBox box;
};

// The router's limits for connectors: short end legs and a pull towards the straight line.
inline constexpr float kEndLeg = 24.0f;
inline constexpr float kCentreWeight = 1.0f;

// The point at t of the cubic from p0 to p3 with controls p1 and p2.
[[nodiscard]] Vec2 cubic_point(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t);

[[nodiscard]] std::optional<RoutedShape> connector_geometry(const VoskWorld& world, const PreviewState* preview,
                                                            EntityId child);
void set_connector_geom(VoskWorld& world, EntityId connector, const RoutedShape& shape);
// One connector per child node: missing ones made, those of lost children despawned.
void reconcile_connectors(VoskWorld& world);
// Every connector's shape again; one into a hidden node loses its box (not drawn).
void sync_connector_geometry(VoskWorld& world, const PreviewState* preview);
// Every node's obstacle box (hidden nodes' may be among them), by node.
using NodeBoxMap = boost::unordered_flat_map<EntityId, BoundingBox, std::hash<EntityId>>;
// Only the connectors a change can reshape, at rest: those from or into one of the nodes, and
// those whose box meets one of the areas (where a changed node stands or stood). `boxes_now`
// holds every node's node_obstacle_box as it is now: the shapes test only the boxes near them.
// Gives what a full recompute gives while the tree's structure and the hidden set stay.
void sync_connectors_near(VoskWorld& world, const layout::EntitySet& nodes, std::span<const BoundingBox> areas,
                          const NodeBoxMap& boxes_now);
// The rectangle a node stands in the way of other connectors with.
[[nodiscard]] BoundingBox node_obstacle_box(const VoskWorld& world, const PreviewState* preview, EntityId node);

[[nodiscard]] std::optional<std::vector<Vec2>> best_connector_route(RouteSide exit, RouteSide entry,
                                                                    std::span<const Obstacle> obstacles, Vec2 start,
                                                                    Vec2 end);
[[nodiscard]] float connector_route_score(std::span<const Vec2> points, Vec2 start, Vec2 end);
[[nodiscard]] std::pair<std::vector<Vec2>, HandleList> rounded_route(std::span<const Vec2> points, float radius);
[[nodiscard]] std::vector<Vec2> simplify_connector_points(std::span<const Vec2> points);
[[nodiscard]] bool anchor_entry_is_blocked(RouteSide side, std::span<const Obstacle> obstacles, Vec2 point);
[[nodiscard]] bool sampled_path_hits_obstacles(std::span<const Vec2> points, std::span<const Obstacle> obstacles);
[[nodiscard]] bool sampled_cubic_hits_obstacles(std::span<const Obstacle> obstacles, Vec2 p0, Vec2 p1, Vec2 p2,
                                                Vec2 p3);
[[nodiscard]] bool handled_polyline_hits_obstacles(std::span<const Vec2> points, const HandleList& handles,
                                                   std::span<const Obstacle> obstacles);

}  // namespace varkel_plugin_mind_map::connectors
