#pragma once
// The components every drawn line of the board is made of: a straight or cubic segment
// (LineGeometry) or a chain of points (PolylineGeometry), the marker of polylines another
// element derives and rebuilds, and the label gap the connector writes. Coordinates are the
// entity's local space; its Transform maps them to the board.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_line_element::components {

using varkel_core::Vec2;

inline constexpr std::string_view kLineGeometryType = "line.element.geometry";
inline constexpr std::string_view kPolylineType = "line.element.polyline";
inline constexpr std::string_view kNoSelectionType = "line.element.no-selection";

// Red, green, blue, alpha, nominally 0..1, not premultiplied.
using Color = std::array<float, 4>;

enum class LineElementPattern : std::uint8_t { Solid = 0, Dashed = 1, Dotted = 2, Wavy = 3 };
enum class ArrowMode : std::uint8_t { None = 0, End = 1, Start = 2, Both = 3 };
enum class ArrowStyle : std::uint8_t { Triangle = 0, Angle = 1, Stealth = 2, Diamond = 3, Circle = 4, TriangleThin = 5 };

[[nodiscard]] constexpr bool has_start_arrow(ArrowMode mode) { return mode == ArrowMode::Start || mode == ArrowMode::Both; }
[[nodiscard]] constexpr bool has_end_arrow(ArrowMode mode) { return mode == ArrowMode::End || mode == ArrowMode::Both; }

// The dash unit the renderer draws with: 12 widths for dashes, 3 for dots, else none.
[[nodiscard]] constexpr float dash_length_for(LineElementPattern pattern, float thickness) {
  switch (pattern) {
    case LineElementPattern::Dashed: return 12.0f * thickness;
    case LineElementPattern::Dotted: return 3.0f * thickness;
    default: return 0.0f;
  }
}

// A cubic only when both control points are present; otherwise the segment start-end.
struct LineGeometry {
  Vec2 start;
  Vec2 end{100.0f, 0.0f};
  std::optional<Vec2> ctrl1;
  std::optional<Vec2> ctrl2;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  float thickness = 2.0f;
  LineElementPattern pattern = LineElementPattern::Solid;
  float dash_length = 0.0f;  // derived from pattern and thickness, never written
  ArrowMode arrow_mode = ArrowMode::None;
  ArrowStyle arrow_style = ArrowStyle::Triangle;

  [[nodiscard]] bool is_cubic() const { return ctrl1.has_value() && ctrl2.has_value(); }
  friend bool operator==(const LineGeometry&, const LineGeometry&) = default;
};

// Offsets from the vertex of the control points of the segments arriving and leaving.
struct VertexHandles {
  std::optional<Vec2> in_handle;
  std::optional<Vec2> out_handle;
  friend bool operator==(const VertexHandles&, const VertexHandles&) = default;
};
using HandleList = std::vector<VertexHandles>;

// Segment i -> i+1 is cubic when vertex i has an out handle and vertex i+1 an in handle.
struct PolylineGeometry {
  std::vector<Vec2> points;
  std::optional<HandleList> handles;  // one entry per vertex when present
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<Color> fill;
  LineElementPattern pattern = LineElementPattern::Solid;
  ArrowMode arrow_mode = ArrowMode::None;
  ArrowStyle arrow_style = ArrowStyle::Triangle;
  float thickness = 2.0f;
  float dash_length = 0.0f;  // derived as for LineGeometry
  bool auto_smooth = false;  // the handles in use come from the points; stored ones are ignored
  bool joint_rounded = false;
  bool orthogonal = false;
  bool closed = false;
  bool round_caps = false;
  bool user_routed = false;
  // Runtime only, never in a record: the polyline is an element's border or decoration
  // (a shape's outline, a database cylinder's ring), rebuilt from that element.
  bool shape_outline = false;
  friend bool operator==(const PolylineGeometry&, const PolylineGeometry&) = default;
};

// A polyline another element derives from its own record and rebuilds: never read from nor
// written to a record of its own, and offers no handles.
struct LineElementNoSelection {};

// Where the line's label sits: the line is left out around it.
struct LineGap {
  float half_width = 0.0f;
  float half_height = 0.0f;
  std::optional<varkel_core::entity::EntityId> label;
  float t = 0.5f;           // fraction of the arc length
  float rotation = 0.0f;    // radians; beyond 0.001 the label follows the line
  friend bool operator==(const LineGap&, const LineGap&) = default;
};

// Where a line was double-clicked, in its local coordinates; the connector acts on it.
struct LineDoubleClickMarker {
  Vec2 point;
  friend bool operator==(const LineDoubleClickMarker&, const LineDoubleClickMarker&) = default;
};

// A tool's transient outline (line, shape and other creation tools), in board units, drawn
// above the board from the preview's "polyline.preview" slot or its "polyline.preview.list".
inline constexpr std::string_view kPolylinePreviewKey = "polyline.preview";
inline constexpr std::string_view kPolylinePreviewListKey = "polyline.preview.list";
struct PolylinePreview {
  std::vector<Vec2> points;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  ArrowMode arrow_mode = ArrowMode::None;
  ArrowStyle arrow_style = ArrowStyle::Triangle;
  float thickness = 2.0f;
  bool closed = false;
  friend bool operator==(const PolylinePreview&, const PolylinePreview&) = default;
};

// A rotated rectangle in which another line's label crosses this line.
struct LineGapRect {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float half_width = 0.0f;
  float half_height = 0.0f;
  float rotation = 0.0f;
  friend bool operator==(const LineGapRect&, const LineGapRect&) = default;
};
struct LineGapList {
  std::vector<LineGapRect> rects;
  friend bool operator==(const LineGapList&, const LineGapList&) = default;
};

}  // namespace varkel_plugin_line_element::components
