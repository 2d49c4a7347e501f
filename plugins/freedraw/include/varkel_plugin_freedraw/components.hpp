#pragma once
// A freehand stroke: its filled outline polygon and a colour. The points it was drawn from,
// their pressures and the stroke's width are never stored.
#include <array>
#include <string_view>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_plugin_freedraw::components {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;

inline constexpr std::string_view kFreedrawStrokeType = "freedraw.stroke";
inline constexpr std::string_view kFreedrawEntityKind = "freedraw";
inline constexpr std::string_view kFreedrawPreviewKey = "freedraw.preview";

// Red, green, blue, alpha, nominally 0..1.
using FreedrawColor = std::array<float, 4>;

struct FreedrawGeometry {
  // The outline in the element's local coordinates; the last point joins back to the first.
  std::vector<Vec2> points;
  FreedrawColor color{0.0f, 0.0f, 0.0f, 1.0f};

  // The box of the points; (0, 0, 0, 0) without any.
  [[nodiscard]] BoundingBox bounds() const;
  friend bool operator==(const FreedrawGeometry&, const FreedrawGeometry&) = default;
};

// A stroke's outline in the pieces it is built from. Walked in order it is the left side,
// the end cap, the right side backwards and the start cap. A growing stroke changes only the
// ends of its sides and its caps, so a preview keeps them apart rather than copying the whole
// outline on every pointer move.
struct OutlineSides {
  std::vector<Vec2> left;
  std::vector<Vec2> end_cap;
  std::vector<Vec2> right;
  std::vector<Vec2> start_cap;

  // The closed outline, points that are not finite left out.
  [[nodiscard]] std::vector<Vec2> flat() const;
  friend bool operator==(const OutlineSides&, const OutlineSides&) = default;
};

// The stroke the freedraw tool is drawing, in world coordinates; never stored.
struct FreedrawPreview {
  OutlineSides outline;
  FreedrawColor color{};
  friend bool operator==(const FreedrawPreview&, const FreedrawPreview&) = default;
};

// One captured input point in world units, its pressure within 0..1.
struct StrokePoint {
  float x = 0.0f;
  float y = 0.0f;
  float pressure = 0.5f;
};

// The freedraw tool's settings; the outline uses all but the colour.
struct FreedrawStrokeStyle {
  FreedrawColor color{0.1f, 0.1f, 0.1f, 1.0f};
  float size = 4.0f;
  float thinning = 0.5f;
  float taper_start = 0.0f;
  float taper_end = 0.0f;
  float smoothing = 0.5f;
  float streamline = 0.5f;
};

}  // namespace varkel_plugin_freedraw::components
