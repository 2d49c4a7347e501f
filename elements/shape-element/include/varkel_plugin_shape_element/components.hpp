#pragma once
// The primitives every filled or outlined element is drawn from: which shape and how large,
// its fill, its outline and its shadow. Composite elements attach them to their entities.
#include <array>
#include <cstdint>
#include <string_view>

namespace varkel_plugin_shape_element::components {

inline constexpr std::string_view kGeometryType = "shape-element.geometry";
inline constexpr std::string_view kFillType = "shape-element.fill";
inline constexpr std::string_view kStrokeType = "shape-element.stroke";
inline constexpr std::string_view kShadowType = "shape-element.shadow";

// Straight (not premultiplied) red, green, blue, alpha, nominally 0..1.
struct ShapeColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  // 0xRRGGBB, opaque.
  [[nodiscard]] static constexpr ShapeColor from_rgb_hex(std::uint32_t rgb) {
    return {channel(rgb >> 16), channel(rgb >> 8), channel(rgb), 1.0f};
  }
  // 0xRRGGBBAA: also when the red byte is 0, which a single packed constructor cannot tell
  // from 0xRRGGBB.
  [[nodiscard]] static constexpr ShapeColor from_rgba_hex(std::uint32_t rgba) {
    return {channel(rgba >> 24), channel(rgba >> 16), channel(rgba >> 8), channel(rgba)};
  }
  [[nodiscard]] constexpr std::array<float, 4> to_array() const { return {r, g, b, a}; }

  friend constexpr bool operator==(const ShapeColor&, const ShapeColor&) = default;

 private:
  static constexpr float channel(std::uint32_t value) { return static_cast<float>(value & 0xFFu) / 255.0f; }
};

// The kind numbers are the renderer's contract: do not renumber.
enum class ShapeKind : std::uint32_t {
  Circle = 0,        // a = radius
  Rect = 1,          // a, b = width, height (so for every kind below unless noted)
  RoundedRect = 2,   // c = corner radius
  Ellipse = 3,       // a, b = radius x, radius y
  Document = 4,      // c = fold size
  Triangle = 5,
  Diamond = 6,
  Pentagon = 7,
  Hexagon = 8,
  Star = 9,
  Octagon = 10,
  ArrowRight = 11,
  ArrowLeft = 12,
  ArrowBoth = 13,
  SpeechBubble = 14,
  Cloud = 15,
  Db = 16,
  Cross = 17,
};
inline constexpr std::uint32_t kShapeKindCount = 18;

struct LocalBounds {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  friend bool operator==(const LocalBounds&, const LocalBounds&) = default;
};

// Unscaled, centred on the entity's transform origin, in world units.
struct Geometry {
  ShapeKind kind = ShapeKind::Circle;
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;

  static constexpr Geometry circle(float radius) { return {ShapeKind::Circle, radius, 0.0f, 0.0f}; }
  static constexpr Geometry ellipse(float rx, float ry) { return {ShapeKind::Ellipse, rx, ry, 0.0f}; }
  static constexpr Geometry sized(ShapeKind kind, float width, float height, float extra = 0.0f) {
    return {kind, width, height, extra};
  }

  // Width and height of the shape's box; a cloud's circles reach past its nominal size.
  [[nodiscard]] std::array<float, 2> bounds() const;
  // The box the shape's outline actually fills, around its centre.
  [[nodiscard]] LocalBounds tight_local_bounds() const;

  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Min and max of `count` vertices (hw cos θ, hh sin θ), θ = i 2π / count + start; zeros for
// a non-positive width or height.
[[nodiscard]] LocalBounds polygon_tight_bounds(std::uint32_t count, float width, float height, float start_angle);

enum class GradientKind : std::uint8_t { Linear = 0, Radial = 1, None = 2 };

struct Fill {
  ShapeColor color;      // the solid colour, or the gradient's start
  ShapeColor end_color;  // gradients only
  float angle = 0.0f;    // radians, linear gradients only
  GradientKind gradient = GradientKind::None;

  static constexpr Fill solid(ShapeColor color) { return {color, {}, 0.0f, GradientKind::None}; }
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Stroke {
  ShapeColor color;
  float width = 1.0f;  // world units, drawn inside the edge
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Widths are factors of the shape's half width that shape a trapezoid under the shape.
struct Shadow {
  ShapeColor color;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float blur_radius = 0.0f;
  float top_width = 0.0f;
  float bottom_width = 0.0f;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// The database cylinder's ring line; packed into the instance, drawn by the ring's own line.
struct DbStrokeStyle {
  std::uint32_t pattern = 0;
  float spacing = 0.0f;
  friend bool operator==(const DbStrokeStyle&, const DbStrokeStyle&) = default;
};

}  // namespace varkel_plugin_shape_element::components
