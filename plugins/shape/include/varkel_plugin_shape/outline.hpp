#pragma once
// A shape's border as a closed line: per kind, the outline points (and Bézier handles) in the
// shape's local frame (centre at the origin, y downward, before the Transform's scale),
// pulled inward so that the stroke stays inside the box. Pure functions of their arguments.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <varkel_core/vec2.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape::outline {

using varkel_core::Vec2;
using varkel_plugin_line_element::components::HandleList;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_line_element::components::VertexHandles;
using varkel_plugin_shape_element::components::Geometry;

// The 32-bit float nearest 4(√2 − 1)/3: a quarter arc of radius r is one cubic whose
// handles are k·r long.
inline constexpr float kBezierCircle = 0.5522848f;

// Points in outline order (a closed outline repeats its first point last); handles, when
// present, one entry per point; whether the joints are drawn rounded. No points: the
// outline collapsed.
struct StrokeData {
  std::vector<Vec2> points;
  std::optional<HandleList> handles;
  bool rounded = false;
  friend bool operator==(const StrokeData&, const StrokeData&) = default;
};

// Dashed and dotted strokes are inset by half their width in the entity's local units
// (divided by the scale, at least 0.001 in magnitude); other patterns give (0, 0). Solid
// strokes get their inset from generate_stroke_data alone.
[[nodiscard]] Vec2 stroke_inset_vec(LineElementPattern pattern, float thickness, float scale_x, float scale_y);

// The outline of a stroke of this pattern and thickness on an entity of this scale: solid
// strokes inset by half their width, dashed and dotted by stroke_inset_vec, wavy on the edge.
[[nodiscard]] StrokeData generate_stroke_data(const Geometry& geometry, LineElementPattern pattern, float thickness,
                                              float scale_x, float scale_y);
// The stroke's points, handles and joint setting replaced by generate_stroke_data at this
// scale, from its own pattern and thickness. An empty outline (a document's) leaves the
// stroke as it was and answers false.
bool regenerate_stroke(varkel_plugin_line_element::components::PolylineGeometry& stroke, const Geometry& geometry,
                       float scale_x, float scale_y);
// The outline of the geometry's kind, inset by (ix, iy).
[[nodiscard]] StrokeData generate_stroke_data_inner(const Geometry& geometry, float ix, float iy);

// Five points, four quarter arcs, rounded: starts and ends at (rx, 0).
[[nodiscard]] StrokeData generate_ellipse_stroke(float rx, float ry);
// Vertices on the ellipse inscribed in the box, the first at start_angle, moved inward by
// max(ix, iy) along the edges' normals.
[[nodiscard]] StrokeData generate_regular_polygon_stroke(unsigned sides, float width, float height,
                                                         float start_angle, float ix, float iy);
// A single arrow pointing right (or mirrored left), inset like the polygons.
[[nodiscard]] StrokeData generate_arrow_stroke(bool points_right, float width, float height, float ix, float iy);
// A rounded body over the bottom fifth of the box, which the tail takes.
[[nodiscard]] StrokeData generate_speech_bubble_stroke(float width, float height, float ix, float iy);

// The outer boundary of the cloud's ring of circles scaled to half sizes (a, b): 15 points
// and 14 cubic segments, closed, every entry with both handles. The shape tool's preview
// draws the same contour.
[[nodiscard]] std::pair<std::vector<Vec2>, HandleList> cloud_contour_points(float half_width, float half_height);

// Every edge of the closed polygon moved outward by `offset` (negative: inward), corners at
// the edges' intersections with the miter held to 4·|offset|; the result repeats its first
// point. Under three points or a negligible offset the points come back closed, unmoved.
[[nodiscard]] std::vector<Vec2> offset_closed_polygon(std::span<const Vec2> points, float offset);

// The cylinder's cap height: 30 % of the half width, at most 45 % of the half height,
// never below 0.0001.
[[nodiscard]] float db_cap_h(float half_width, float half_height);

// The open lower half of an ellipse centred at the origin: three points, rounded.
[[nodiscard]] StrokeData generate_ellipse_front_arc(float rx, float ry);
// Every point moved down by dy.
[[nodiscard]] StrokeData offset_stroke_data(StrokeData data, float dy);

}  // namespace varkel_plugin_shape::outline
