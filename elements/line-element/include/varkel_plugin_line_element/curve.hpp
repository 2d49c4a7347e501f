#pragma once
// The geometry of the two line components: Bezier evaluation, points at a fraction of the
// arc length, the nearest point, tight bounds with arrowheads, miter tips and half the
// stroke, and the automatic handles of smoothed polylines. 32-bit arithmetic throughout; a
// curve function builds at most one table of 33 lengths on the stack and allocates nothing,
// except the handle list that automatic smoothing computes.
#include <optional>
#include <span>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::curve {

using components::HandleList;
using components::LineGeometry;
using components::PolylineGeometry;
using components::Vec2;
using components::VertexHandles;
using varkel_core::components::BoundingBox;

// The Bernstein form; t is not clamped.
[[nodiscard]] Vec2 evaluate_bezier(float t, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);

// A straight line extrapolates past its ends; a curve clamps u to 0..1.
[[nodiscard]] Vec2 evaluate_at_arc_length(const LineGeometry& line, float u);
// The curve parameter at the arc-length fraction u (clamped to 0..1) of a cubic line; none for
// a straight line and for a curve shorter than 0.0001.
[[nodiscard]] std::optional<float> arc_length_parameter(const LineGeometry& line, float u);
// evaluate_at_arc_length with `parameter` already found by arc_length_parameter(line, u), for a
// caller that needs it for more than the point.
[[nodiscard]] Vec2 evaluate_at_arc_length(const LineGeometry& line, float u, std::optional<float> parameter);
// Along the open chain: a closed polyline's closing segment is not part of the path.
[[nodiscard]] Vec2 evaluate_at_arc_length(const PolylineGeometry& polyline, float u);
// The arc-length fraction (0..1) of the nearest point of the line.
[[nodiscard]] float project_point_to_line(const LineGeometry& line, Vec2 point);

[[nodiscard]] BoundingBox cubic_bezier_bounds(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);
// Grows `box` by the arrowhead at tip with outward unit direction d and stroke width w.
void add_arrowhead_envelope(BoundingBox& box, Vec2 tip, Vec2 d, float w);
[[nodiscard]] BoundingBox bounds(const LineGeometry& line);
[[nodiscard]] BoundingBox bounds(const PolylineGeometry& polyline);

// A Catmull-Rom spline in Bezier form that does not wrap around.
[[nodiscard]] HandleList auto_smooth_handles_for(std::span<const Vec2> points);
// The automatic handles under auto_smooth, else a copy of the stored ones.
[[nodiscard]] std::optional<HandleList> effective_handles(const PolylineGeometry& polyline);

// The handles a polyline's curve functions use, computed only when smoothing asks for it.
class HandlesInUse {
 public:
  explicit HandlesInUse(const PolylineGeometry& polyline);
  [[nodiscard]] const HandleList* get() const { return list_; }

  HandlesInUse(const HandlesInUse&) = delete;
  HandlesInUse& operator=(const HandlesInUse&) = delete;

 private:
  HandleList computed_;
  const HandleList* list_ = nullptr;
};

}  // namespace varkel_plugin_line_element::curve
