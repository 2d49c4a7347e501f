#pragma once
// The toolbox of elbow connectors: point lists made axis-aligned, tidied, given entry legs that
// leave their elements perpendicular to the bound side, freed of short stairs next to the ends,
// joined to the elements' outlines, and measured (turns, length, boxes and other lines crossed).
// Plain functions on point lists in one plane; none touches the world. The reroute, the binding
// upkeep and the fallback paths are built from them, so each keeps its tolerances exactly.
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/routing.hpp>

namespace varkel_plugin_line::ortho_paths {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_line_element::binding::Side;

using Path = std::vector<Vec2>;

// Side points in an element's local frame (its box centred on the origin; top at the larger y):
// the box side's centre, the point at t (clamped) along it, and the outline's side centre of a
// shape that has an outline.
using varkel_plugin_line_element::anchors::side_center_local;
using varkel_plugin_line_element::anchors::side_center_local_geom;
using varkel_plugin_line_element::anchors::side_point_local;

// A connector other than the one measured: its world box and its sampled world points.
struct OtherLine {
  BoundingBox bounds;
  std::vector<Vec2> points;
};

// Top and bottom legs run vertically.
[[nodiscard]] bool is_vertical_side(Side side);
// (top, bottom), (bottom, top), (right, left), (left, right).
[[nodiscard]] bool is_opposite_pair(Side start, Side end);

// Every segment within the tolerance of one axis.
[[nodiscard]] bool is_axis_aligned(std::span<const Vec2> path, float tolerance);
// Orientation changes between consecutive segments, segments of squared length ≤ 1e-4 skipped.
[[nodiscard]] int orthogonal_turn_count(std::span<const Vec2> path);
[[nodiscard]] float path_length(std::span<const Vec2> path);
// Inside the box spanned by a and b grown by 0.5.
[[nodiscard]] bool point_on_segment(Vec2 p, Vec2 a, Vec2 b);
// Through the box shrunk by 0.5 before 99.9 % of the segment's length.
[[nodiscard]] inline bool segment_crosses_bounds_inset(const BoundingBox& box, Vec2 a, Vec2 b) {
  return varkel_plugin_line_element::routing::segment_crosses_aabb(box, a, b);
}
// How many of the boxes some segment crosses.
[[nodiscard]] int count_obstacle_intersections(std::span<const Vec2> path, std::span<const BoundingBox> boxes);
// How many other lines cross or touch the path; ends shared within 0.5 do not count.
[[nodiscard]] int count_line_crossings(std::span<const Vec2> path, std::span<const OtherLine> others);

// Each diagonal segment split by an elbow, horizontal first.
void force_orthogonal(Path& path);
// Inner points of straight runs (within 1 of one axis) removed.
void remove_collinear_ortho(Path& path);
// Elbows in diagonal segments, the first and last turning vertical first exactly when their
// side is top or bottom; points within 0.5 merged.
[[nodiscard]] Path orthogonalize_with_inserts(std::span<const Vec2> path, std::optional<Side> start_side,
                                              std::optional<Side> end_side);
// Redundant points, then short jogs, removed; a kept leg's corner stays.
[[nodiscard]] Path simplify_orthogonal_path(std::span<const Vec2> path, bool keep_start_leg, bool keep_end_leg);

// The shortest entry leg: 45 % of the distance between facing sides within 10..60, else 60.
[[nodiscard]] float required_entry_clearance(std::span<const Vec2> path, Side start_side, Side end_side);
// A transform absent: that end is neither tested nor moved.
[[nodiscard]] bool has_required_entry_clearance(std::span<const Vec2> path, Side start_side,
                                                const std::optional<Transform>& start_transform, Side end_side,
                                                const std::optional<Transform>& end_transform);
// Short legs lengthened to the clearance, the segment behind a leg moved along with it. A path
// of two points has no inner point to move and is left as it is.
void expand_short_entry_corridors(Path& path, Side start_side, const std::optional<Transform>& start_transform,
                                  Side end_side, const std::optional<Transform>& end_transform);
[[nodiscard]] bool endpoint_legs_leave_outward(std::span<const Vec2> path, std::optional<Side> start_side,
                                               const std::optional<Transform>& start_transform,
                                               std::optional<Side> end_side,
                                               const std::optional<Transform>& end_transform);
// The path rebuilt with fresh legs out of the bound sides.
void enforce_entry_legs(Path& path, std::optional<Side> start_side, const std::optional<Transform>& start_transform,
                        std::optional<Side> end_side, const std::optional<Transform>& end_transform);

// One segment as the stair remover sees it; none when it is at most 1 long or diagonal.
struct StairSegment {
  bool vertical = false;
  float sign = 1.0f;
  float length = 0.0f;
};
[[nodiscard]] std::optional<StairSegment> stair_segment(Vec2 a, Vec2 b);
// Short stairs at both ends collapsed into one elbow while that crosses no more boxes and saves
// a turn or length. Empty boxes: crossings are not weighed.
void remove_short_endpoint_stairs(Path& path, std::optional<Side> start_side, std::optional<Side> end_side,
                                  std::span<const BoundingBox> boxes);
// The path joined to the outline points and cleaned.
void attach_contour_stubs(Path& path, std::optional<Vec2> start_point, std::optional<Vec2> end_point,
                          std::optional<Side> start_side, std::optional<Side> end_side);
// The finishing pass: legs, then a symmetric route between facing sides when it is no worse,
// else elbows, simplification and stairs.
void finalize_entry_legs(Path& path, std::optional<Side> start_side, const std::optional<Transform>& start_transform,
                         std::optional<Side> end_side, const std::optional<Transform>& end_transform,
                         std::span<const BoundingBox> boxes);

}  // namespace varkel_plugin_line::ortho_paths
