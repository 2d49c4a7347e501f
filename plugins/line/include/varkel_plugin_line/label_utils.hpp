#pragma once
// Placement of a label along a connector: a point and a direction at a label parameter, and a
// point projected back to a parameter. Straight lines take the linear parameter, curves and
// polylines the fraction of their length (curves measured by 32 chords, curved polyline
// segments by 16). All in the connector's own coordinates, 32-bit arithmetic, pure.
#include <optional>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line::label_utils {

using varkel_core::Vec2;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;

// A straight line extrapolates t; a curve clamps it and gives its start when shorter than 0.0001.
[[nodiscard]] Vec2 evaluate_line_at_t(const LineGeometry& line, float t);
// A unit direction, (0, 0) when there is none.
[[nodiscard]] Vec2 tangent_line_at_t(const LineGeometry& line, float t);
// (0, 0) without points; the first point when the polyline has no length.
[[nodiscard]] Vec2 evaluate_polyline_at_t(const PolylineGeometry& polyline, float t);
// Counts the segments equally, whatever their lengths; (1, 0) below two points.
[[nodiscard]] Vec2 tangent_polyline_at_t(const PolylineGeometry& polyline, float t);
// Measures curved segments by their chords; 0.5 below two points or without length.
[[nodiscard]] float project_point_to_polyline(const PolylineGeometry& polyline, Vec2 point);
// The parameter in 0..1 of the nearest point of a–b; 0.5 when |b − a|² < 0.0001.
[[nodiscard]] float project_segment(Vec2 a, Vec2 b, Vec2 p);
[[nodiscard]] Vec2 evaluate_bezier_derivative(float u, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);

// The same on a connector entity: its LineGeometry when it has one, else its PolylineGeometry;
// none for an entity with neither.
[[nodiscard]] std::optional<Vec2> point_on_line(const VoskWorld& world, EntityId line, float t);
[[nodiscard]] std::optional<float> project_onto_line(const VoskWorld& world, EntityId line, Vec2 point);
// Where a label's text stands at t: point_on_line's point, and its rotation, 0 when horizontal,
// else the tangent's angle ((1, 0) without geometry) turned by π when it points left, so that
// the text never reads upside down. A curve finds the arc-length parameter of t once for both.
struct LabelPlacement {
  std::optional<Vec2> point;
  float rotation = 0.0f;
};
[[nodiscard]] LabelPlacement label_placement(const VoskWorld& world, EntityId line, float t, bool horizontal);

}  // namespace varkel_plugin_line::label_utils
