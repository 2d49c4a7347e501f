#pragma once
// The point rules of a polyline's handle edits, in its local units: moving one vertex,
// inserting one into a segment, the clean-up after an edit, and the alignment snap a vertex
// drag shows. Orthogonal routes keep their legs axis-parallel and their end points where
// they are bound. Pure functions of one polyline; nothing of the world.
#include <cstddef>
#include <optional>
#include <vector>

#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>

namespace varkel_plugin_line_element::polyline_edit {

using components::PolylineGeometry;
using components::Vec2;

// Vertex i goes to p (an orthogonal inner vertex to the nearer corner of its neighbours, an
// orthogonal end with its leg's direction kept), then the points are simplified. Nothing
// for an index past the points.
void edit_polyline_vertex(PolylineGeometry& polyline, std::size_t i, Vec2 p);

// Into segment i: an elbow jog on the first or last leg of an orthogonal route (its ends
// stay), an exact split through p of a cubic segment, else p inserted after vertex i. False
// when i + 1 exceeds the point count. The points are not simplified.
bool insert_vertex(PolylineGeometry& polyline, std::size_t i, Vec2 p);

// The clean-up of an edit: the orthogonal rule, or the straight rule for a polyline without
// curves; an all-empty handle list is then sized to the points.
void simplify_edited_polyline(PolylineGeometry& polyline);
// Drops inner vertices within 5 units of a neighbour or between two legs on one axis.
void simplify_orthogonal_points(PolylineGeometry& polyline);
// Drops inner vertices within 2 units of a neighbour, and those within 2 units of the line
// through their neighbours that bend it by less than 8°.
void simplify_straight_polyline_points(PolylineGeometry& polyline);

// A handle drag as the frame shows it before release, on working points and the handles in
// use: ends and vertices follow the pointer (orthogonal legs keep their axes), an
// orthogonal leg slides or jogs with its route's ends in place, any other segment takes the
// pointer as a new vertex (an exact split of a cubic). Middle and label handles and indices
// outside the points change nothing.
void preview_handle_drag(std::vector<Vec2>& points, std::optional<components::HandleList>& handles, bool orthogonal,
                         handle_ids::LineHandle handle, Vec2 pointer);

// The dragged vertex's board point aligned with a neighbour's x or y when it lies within
// 12° of that neighbour's horizontal or vertical; the same cone at every zoom.
[[nodiscard]] Vec2 vertex_alignment_snap(std::optional<Vec2> prev, std::optional<Vec2> next, Vec2 p);

}  // namespace varkel_plugin_line_element::polyline_edit
