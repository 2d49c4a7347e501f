#pragma once
// A pen stroke's content: a polyline with optional cubic Bezier handles, a colour and a
// thickness. The highlighter's stroke has the same shape and reuses these types.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_pen_element::components {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;

inline constexpr std::string_view kPenGeometryType = "pen.element.geometry";
inline constexpr std::string_view kPenEntityKind = "pen";

// Offsets from a point: `in` to the second control point of the segment that ends there,
// `out` to the first control point of the segment that starts there. Offsets, so that a
// moved point carries its handles along.
struct VertexHandles {
  std::optional<Vec2> in;
  std::optional<Vec2> out;
  friend bool operator==(const VertexHandles&, const VertexHandles&) = default;
};

// Red, green, blue, alpha in 0..1; the alpha is the stroke's opacity.
using StrokeColor = std::array<float, 4>;

// What every ink stroke holds, in the element's local coordinates.
struct Stroke {
  std::vector<Vec2> points;
  // None: straight segments; else one entry per point (a record may carry more).
  std::optional<std::vector<VertexHandles>> handles;
  StrokeColor color{0.0f, 0.0f, 0.0f, 1.0f};
  float thickness = 2.0f;

  // The box around every point and every handle of a point, widened by half the
  // thickness; (0, 0, 0, 0) without points.
  [[nodiscard]] BoundingBox bounds() const;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The stored stroke of a pen element.
struct PenGeometry : Stroke {};

// The stroke a pen tool is drawing, in world coordinates; never stored.
struct PenStrokePreview : Stroke {};
// Its preview slot.
inline constexpr std::string_view kPenStrokePreviewKey = "pen_stroke_preview";

}  // namespace varkel_plugin_pen_element::components
