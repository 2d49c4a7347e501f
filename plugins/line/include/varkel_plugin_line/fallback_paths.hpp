#pragma once
// The cheap paths of elbow connectors whose elements move: the old path stretched between new
// ends with its segments' pattern kept, a simple path built from the ends and their sides when
// the stretched one will not do, and the tests that decide whether a path still fits. Plain
// functions in world coordinates unless said otherwise.
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/curve_sides.hpp>

namespace varkel_plugin_line::fallback_paths {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_line_element::binding::Side;

// Sampled with curve handles (12 points per curved segment): whether some segment crosses the
// box's inset, and the summed length.
using varkel_plugin_line_element::curve_sides::polyline_intersects_bounds_with_handles;
using varkel_plugin_line_element::curve_sides::polyline_length_estimate;

// From `start` to `end`, every old segment keeping its orientation, the change of each axis
// shared in proportion to the segments' lengths (evenly when they have none); an elbow closes
// the gap that remains, and the last point is `end` exactly.
[[nodiscard]] std::vector<Vec2> reflow_orthogonal(std::span<const Vec2> old_path, Vec2 start, Vec2 end);
// Legs out of the bound sides, then one elbow, a detour round a side that faces away, or the
// halfway cross leg between facing sides.
[[nodiscard]] std::vector<Vec2> build_orthogonal_points(std::optional<Side> start_side,
                                                        const std::optional<Transform>& start_transform,
                                                        std::optional<Side> end_side,
                                                        const std::optional<Transform>& end_transform, Vec2 start,
                                                        Vec2 end);
// False without a box; otherwise whether a segment, turned to world by the transform when one
// is given, crosses the box's inset.
[[nodiscard]] bool local_path_crosses_bounds(const std::optional<BoundingBox>& box, std::span<const Vec2> path,
                                             const std::optional<Transform>& to_world);

}  // namespace varkel_plugin_line::fallback_paths
