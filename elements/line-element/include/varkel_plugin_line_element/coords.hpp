#pragma once
// The line transform convention and the arc-length operations every part of the line code
// shares. A line is drawn about a pivot: the origin for a line that belongs to a parent,
// else the centre of its local bounds.
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::coords {

using components::HandleList;
using components::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

[[nodiscard]] Vec2 line_pivot(const VoskWorld& world, EntityId entity, const BoundingBox& local);
// position + pivot·scale + R(rotation)·((p − pivot)·scale)
[[nodiscard]] Vec2 transform_point(const Transform& transform, Vec2 local, Vec2 pivot);
// The inverse; an axis whose scale is within 0.001 of zero is left unscaled.
[[nodiscard]] Vec2 inverse_transform_point(const Transform& transform, Vec2 world_point, Vec2 pivot);
[[nodiscard]] Vec2 local_to_world(const Transform& transform, Vec2 local);
// The inverse of local_to_world about the position: the offset turned back by the rotation,
// each axis divided by its scale only when that scale exceeds 0.0001 in size. Never fails.
[[nodiscard]] Vec2 world_to_local(const Transform& transform, Vec2 world_point);

// Fraction t of the cubic's arc length (32 chords); t <= 0 and t >= 1 give the ends.
[[nodiscard]] Vec2 bezier_at_arc_length(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float t);
// Handles may be null (straight segments); a segment is cubic when both its handles exist.
[[nodiscard]] Vec2 evaluate_polyline_at_arc_length(std::span<const Vec2> points, const HandleList* handles,
                                                   float t);
// 0.5 for fewer than two points or no length; ties keep the earlier point.
[[nodiscard]] float project_point_to_polyline(std::span<const Vec2> points, const HandleList* handles, Vec2 point);

struct CubicHalves {
  std::array<Vec2, 4> first;
  std::array<Vec2, 4> second;
};
// De Casteljau at 0.5.
[[nodiscard]] CubicHalves subdivide_bezier(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);
// No entry has a handle (an empty list too).
[[nodiscard]] bool handles_are_linear(std::span<const components::VertexHandles> handles);

// The cubic of segment i -> i+1 when both handles exist: its two control points.
struct SegmentControls {
  Vec2 c1;
  Vec2 c2;
};
[[nodiscard]] std::optional<SegmentControls> segment_controls(std::span<const Vec2> points, const HandleList* handles,
                                                              std::size_t i, std::size_t next);

}  // namespace varkel_plugin_line_element::coords
