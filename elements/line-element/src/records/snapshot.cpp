/*
 * Turns element snapshots into JSON records by copying their fields into a geometry struct and
 * passing it to the shared record writers, so snapshots and records use the same keys and omission
 * rules. Colours go through the rounding hex writer.
 */
#include <varkel_plugin_line_element/snapshot.hpp>

#include <varkel_plugin_line_element/records.hpp>

namespace varkel_plugin_line_element::snapshot {

using components::LineGeometry;
using components::PolylineGeometry;

// The z index travels beside the geometry as its own argument. The dash length is not filled in,
// since the writer does not use it.
varkel_base::json::Json to_value_with_type(const LineGeometrySnapshot& s, std::string_view type) {
  LineGeometry line;
  line.start = s.start;
  line.end = s.end;
  line.ctrl1 = s.ctrl1;
  line.ctrl2 = s.ctrl2;
  line.color = s.color;
  line.thickness = s.thickness;
  line.pattern = s.pattern;
  line.arrow_mode = s.arrow_mode;
  line.arrow_style = s.arrow_style;
  return records::write_line_geometry(line, s.z_index, type, records::rgba_to_hex);
}

// A field added to the snapshot must be copied here as well as written in write_polyline, or it
// silently keeps the struct's default in the output.
varkel_base::json::Json to_value_with_type(const PolylineSnapshot& s, std::string_view type) {
  PolylineGeometry polyline;
  polyline.points = s.points;
  polyline.handles = s.handles;
  polyline.color = s.color;
  polyline.fill = s.fill;
  polyline.pattern = s.pattern;
  polyline.arrow_mode = s.arrow_mode;
  polyline.arrow_style = s.arrow_style;
  polyline.thickness = s.thickness;
  polyline.auto_smooth = s.auto_smooth;
  polyline.joint_rounded = s.joint_rounded;
  polyline.orthogonal = s.orthogonal;
  polyline.closed = s.closed;
  polyline.user_routed = s.user_routed;
  polyline.round_caps = s.round_caps;
  return records::write_polyline(polyline, s.z_index, type, records::rgba_to_hex);
}

// The overload is chosen by the alternative the variant holds, so a new alternative needs its own
// to_value_with_type overload to compile. Both shapes get the type "line"; readers have to tell
// them apart by their other keys.
varkel_base::json::Json to_value_with_type(const LineElementSnapshot& snapshot) {
  return std::visit([](const auto& s) { return to_value_with_type(s, "line"); }, snapshot);
}

}  // namespace varkel_plugin_line_element::snapshot
