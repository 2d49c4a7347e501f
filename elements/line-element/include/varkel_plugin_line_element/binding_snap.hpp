#pragma once
// Binding a line end: the search of the connectable elements near the pointer (shared by a
// handle drag and the line tool), the proposal a handle drag leaves in the preview under
// "line.snap", the four side markers of the nearest element, and the binding change (with
// its undo record) made when the end is released.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::binding_snap {

using binding::Side;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::Geometry;

// The search distances in world units: fixed screen distances divided by max(zoom, 0.01).
struct SnapRanges {
  float near = 60.0f;     // the search radius, and the binding radius of a drag
  float side = 14.0f;     // a side's connection point snaps within this
  float outline = 22.0f;  // the binding radius of a pointer that only hovers
  float inner = 44.0f;    // inside an element, deeper than this snaps to a connection point
};
[[nodiscard]] SnapRanges snap_ranges(float zoom);

// A target's placement: its resolved world transform, else its own transform.
[[nodiscard]] std::optional<Transform> target_transform(const VoskWorld& world, EntityId target);
// The middle of a side of the box, the other coordinate 0: top (0, maximum y).
[[nodiscard]] Vec2 side_middle(const BoundingBox& box, Side side);

// A connection point of a target: the middle of one side of its outline.
struct ConnectorPoint {
  Vec2 local;
  Vec2 world;
  Side side = Side::Top;
  friend bool operator==(const ConnectorPoint&, const ConnectorPoint&) = default;
};
// Top, right, bottom, left: where the ray from the local origin leaves a shape's contour,
// else the middle of the box side (the other coordinate 0).
[[nodiscard]] std::array<ConnectorPoint, 4> compute_connectors(const BoundingBox& box, const Transform& transform,
                                                               const Geometry* geometry);

// The nearest point of a target's outline to the pointer.
struct SidePoint {
  float t = 0.0f;  // 0..1 along the side, from its minimum coordinate
  Vec2 local;
  Vec2 world;
  Side side = Side::Top;
  float distance = 0.0f;  // world distance to the pointer
};
// A shape's contour when it answers; else the nearer box edge (near a corner, within 0.08
// of the smaller side, the larger relative offset from the centre decides).
[[nodiscard]] SidePoint nearest_side_point(const BoundingBox& box, const Transform& transform,
                                           const Geometry* geometry, Vec2 local_pointer, Vec2 world_pointer);
// The depth inside a target beyond which the pointer snaps to a connection point:
// min(threshold, 0.35 × max(smaller side, 1)).
[[nodiscard]] float inside_connector_threshold_for(const BoundingBox& box, const Geometry* geometry,
                                                   float threshold);

// One connectable target as the pointer sees it.
struct TargetView {
  EntityId target;
  std::array<ConnectorPoint, 4> connectors;
  std::size_t nearest = 0;  // the nearest connection point, the first of equals
  float connector_distance = 0.0f;
  bool inside = false;
  bool shape = false;  // the target has a shape geometry: fixed bindings are fixed points
  SidePoint side_point;
  float inner_threshold = 0.0f;
};
// None without a bounding box, or without a world transform or a transform.
[[nodiscard]] std::optional<TargetView> view_target(const VoskWorld& world, EntityId target, Vec2 pointer,
                                                    const SnapRanges& ranges);

// What a target offers the line end.
enum class Offer : std::uint8_t {
  Connector,  // the nearest connection point
  Outline,    // a fixed binding at the nearest outline point
  HoverOnly,  // the markers show, the end stays free
};
// Inside: the connection point when near it or deep inside, else the outline. Outside: the
// connection point within `ranges.side`, else the outline within the binding radius.
[[nodiscard]] Offer decide(const TargetView& view, const SnapRanges& ranges, float binding_radius);

// Visits, in the world's query order, every connectable target that the pointer is inside
// or within `ranges.near` of (the circle about its origin through its farthest box corner
// first rejects the far ones).
void scan_targets(const VoskWorld& world, Vec2 pointer, const SnapRanges& ranges,
                  const std::function<void(const TargetView&)>& visit);

// The preview entry of the end-snap of a handle drag.
inline constexpr std::string_view kLineSnapKey = "line.snap";

// Anchor kinds of a proposal: those of the binding record, and one that unbinds.
inline constexpr std::uint8_t kAutoCenter = 0;
inline constexpr std::uint8_t kFixedSide = 1;
inline constexpr std::uint8_t kFixedPoint = 2;
inline constexpr std::uint8_t kUnbind = 255;

struct LineHandleSnapPreview {
  EntityId target;
  std::uint8_t anchor_kind = kUnbind;
  std::uint8_t side = 0;
  float first = 0.0f;   // t along the side (fixed side), local x (fixed point)
  float second = 0.0f;  // local y (fixed point)
  EntityId entity;      // the line
  std::uint32_t handle_id = 0;
  friend bool operator==(const LineHandleSnapPreview&, const LineHandleSnapPreview&) = default;
};

// Marker colours: white, the proposed side blue, every border blue.
inline constexpr std::array<float, 4> kMarkerBlue{0.231f, 0.51f, 0.965f, 1.0f};

// The snapped board point of the dragged end (the point itself when nothing is near); the
// proposal, unbinding when nothing is near, is stored under "line.snap". The dragged line
// and its descendants are never candidates.
[[nodiscard]] Vec2 snap_line_end(const VoskWorld& world, EntityId line, std::uint32_t handle_id,
                                 PreviewState& preview, Vec2 point, float zoom);

// Binds or unbinds the edited end and appends the undo record of the change to the
// frame's pending commit; nothing when the record stays as it was.
void apply_binding_update(VoskWorld& world, EntityId line, bool start, const LineHandleSnapPreview& proposal);

}  // namespace varkel_plugin_line_element::binding_snap
