#pragma once
// Small operations on connector geometry and connector history shared by the line system and
// the connector's editing: an undoable set of one record, keeping a label's place when the line
// under it changed, and point lists sampled, mapped and measured.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>

namespace varkel_plugin_line::geometry_helpers {

using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::HandleList;
// The cubic Bezier point (1 − t)³ p0 + 3 (1 − t)² t p1 + 3 (1 − t) t² p2 + t³ p3.
using varkel_plugin_line_element::curve::evaluate_bezier;

// Appends {"forward": [set after], "inverse": [set before]} to the pending world commit when
// both records exist and differ; nothing otherwise.
void push_set_component_action(VoskWorld& world, EntityId entity, const std::optional<Json>& before,
                               const std::optional<Json>& after);
// Gives the line's label and gap the parameter of the point (line coordinates, taken before the
// geometry changed) on the line as it is now; no dirty marks. Nothing without a point.
void preserve_label_point_after_geometry_change(VoskWorld& world, EntityId line, std::optional<Vec2> point);
// The points with each curved segment (handles "out" of its start and "in" of its end) replaced
// by 12 points along it; fewer than two points come back unchanged.
[[nodiscard]] std::vector<Vec2> sample_polyline_points(const std::vector<Vec2>& points, const HandleList* handles);
// Each point mapped by translation + rotation × (scale × point).
[[nodiscard]] std::vector<Vec2> transform_polyline_points(const std::vector<Vec2>& points, const Transform& transform);
// (min, max) per axis; none for no points.
[[nodiscard]] std::optional<std::pair<Vec2, Vec2>> polyline_bounds(std::span<const Vec2> points);
// (first, last); none for fewer than two points.
[[nodiscard]] std::optional<std::pair<Vec2, Vec2>> polyline_endpoints(const std::vector<Vec2>& points);

}  // namespace varkel_plugin_line::geometry_helpers
