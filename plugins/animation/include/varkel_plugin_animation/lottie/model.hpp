#pragma once
// One converted Lottie file: layers, their transforms, shape groups and the values that
// animate them, sampled at any frame. Plain owned data; nothing refers back to a parent.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <varkel_core/vec2.hpp>

namespace varkel_plugin_animation::lottie {

using Vec2 = varkel_core::Vec2;

// Red, green, blue as the file gives them (0..1), not scaled.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Rgba {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Tangents are offsets from their vertex; the three lists may differ in length.
struct BezierPath {
  std::vector<Vec2> vertices;
  std::vector<Vec2> in_tangents;
  std::vector<Vec2> out_tangents;
  bool closed = false;
  friend bool operator==(const BezierPath&, const BezierPath&) = default;
};

struct GradientColors {
  std::vector<std::array<float, 4>> color_stops;    // offset, red, green, blue
  std::vector<std::array<float, 2>> opacity_stops;  // offset, alpha
  friend bool operator==(const GradientColors&, const GradientColors&) = default;
};

// The inner control points of a cubic from (0, 0) to (1, 1): x is time, y is value.
struct BezierEasing {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 1.0f;
  float y2 = 1.0f;
  friend bool operator==(const BezierEasing&, const BezierEasing&) = default;

  // The eased progress at t: eight clamped Newton steps for the curve parameter, no bisection.
  [[nodiscard]] float evaluate(float t) const;
};

template <class T>
struct Keyframe {
  float time = 0.0f;
  T value{};
  std::optional<BezierEasing> easing;
  bool hold = false;
  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

// Where a frame falls among keyframes: between `from` and `to` at eased `progress`, or on one
// keyframe alone (`from` == `to`) before the first, after the last, or in a held segment.
struct Bracket {
  std::size_t from = 0;
  std::size_t to = 0;
  float progress = 0.0f;
  friend bool operator==(const Bracket&, const Bracket&) = default;
};

// A keyframe list in file order, never empty once converted. `ascending` (times never
// decreasing, checked once) lets a frame be found by binary search, which then gives exactly
// what the scan in list order gives; other lists are scanned.
template <class T>
struct Keyframes {
  std::vector<Keyframe<T>> frames;
  bool ascending = true;
  friend bool operator==(const Keyframes&, const Keyframes&) = default;
};

template <class T>
[[nodiscard]] Bracket bracket(const Keyframes<T>& keyframes, float frame) {
  const auto& frames = keyframes.frames;
  const std::size_t count = frames.size();
  if (count == 0 || frame <= frames.front().time) return {};
  if (frame >= frames.back().time) return {count - 1, count - 1, 0.0f};
  // The first k from 1 with time(k - 1) <= frame < time(k); a frame that is not a number finds
  // none and stays on the first keyframe.
  std::size_t k = count;
  if (keyframes.ascending) {
    k = static_cast<std::size_t>(
        std::upper_bound(frames.begin() + 1, frames.end(), frame,
                         [](float f, const Keyframe<T>& keyframe) { return f < keyframe.time; }) -
        frames.begin());
  } else {
    for (std::size_t i = 1; i < count; ++i) {
      if (frames[i - 1].time <= frame && frame < frames[i].time) {
        k = i;
        break;
      }
    }
  }
  if (k == count) return {};
  const Keyframe<T>& a = frames[k - 1];
  if (a.hold) return {k - 1, k - 1, 0.0f};
  float progress = (frame - a.time) / (frames[k].time - a.time);
  if (a.easing) progress = a.easing->evaluate(progress);
  return {k - 1, k, progress};
}

template <class T>
struct Value {
  std::variant<T, Keyframes<T>> state;
  friend bool operator==(const Value&, const Value&) = default;

  // Defined for float, Vec2 and Color; paths are blended by whoever draws them, over `bracket`.
  [[nodiscard]] T evaluate(float frame) const;
};

// A 2-D affine map: p -> x_axis * p.x + y_axis * p.y + translation.
struct Affine {
  Vec2 x_axis{1.0f, 0.0f};
  Vec2 y_axis{0.0f, 1.0f};
  Vec2 translation{};
  friend bool operator==(const Affine&, const Affine&) = default;

  [[nodiscard]] Vec2 apply(Vec2 p) const {
    return {x_axis.x * p.x + y_axis.x * p.y + translation.x, x_axis.y * p.x + y_axis.y * p.y + translation.y};
  }
};

struct Transform {
  Value<Vec2> anchor{Vec2{}};
  Value<Vec2> position{Vec2{}};
  Value<Vec2> scale{Vec2{100.0f, 100.0f}};  // percent
  Value<float> rotation{0.0f};              // degrees; positive turns clockwise with y down
  Value<float> skew{0.0f};
  Value<float> skew_axis{0.0f};
  friend bool operator==(const Transform&, const Transform&) = default;

  // T(position) R(rotation) S(scale) T(-anchor); skew is not applied.
  [[nodiscard]] Affine evaluate(float frame) const;
};

struct DashValue {
  std::string name;
  Value<float> value;
  friend bool operator==(const DashValue&, const DashValue&) = default;
};

struct ShapeGroup;

struct Path {
  Value<BezierPath> path;
  std::int32_t direction = 1;
  friend bool operator==(const Path&, const Path&) = default;
};
struct Rect {
  Value<Vec2> position, size;
  Value<float> roundness;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Ellipse {
  Value<Vec2> position, size;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Polystar {
  Value<Vec2> position;
  Value<float> points, outer_radius, outer_roundness, inner_radius, inner_roundness, rotation;
  std::int32_t star_type = 1;
  friend bool operator==(const Polystar&, const Polystar&) = default;
};
struct Fill {
  Value<Color> color;
  Value<float> opacity;
  std::int32_t fill_rule = 1;
  friend bool operator==(const Fill&, const Fill&) = default;
};
struct Stroke {
  Value<Color> color;
  Value<float> opacity, width;
  std::optional<std::vector<DashValue>> dashes;
  std::int32_t line_cap = 1;
  std::int32_t line_join = 1;
  float miter_limit = 0.0f;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};
struct GradientFill {
  Value<Vec2> start, end;
  Value<GradientColors> colors;
  Value<float> opacity;
  std::int32_t fill_rule = 1;
  std::int32_t gradient_type = 1;  // 1 linear, 2 radial
  friend bool operator==(const GradientFill&, const GradientFill&) = default;
};
struct GradientStroke {
  Value<Vec2> start, end;
  Value<GradientColors> colors;
  Value<float> opacity, width;
  std::int32_t line_cap = 1;
  std::int32_t line_join = 1;
  float miter_limit = 0.0f;
  std::int32_t gradient_type = 1;
  friend bool operator==(const GradientStroke&, const GradientStroke&) = default;
};
struct Trim {
  Value<float> start, end, offset;
  std::int32_t mode = 1;
  friend bool operator==(const Trim&, const Trim&) = default;
};
struct Repeater {
  Value<float> copies, offset;
  Transform transform;
  Value<float> opacity;
  friend bool operator==(const Repeater&, const Repeater&) = default;
};
struct Group;

using Shape =
    std::variant<Path, Rect, Ellipse, Polystar, Fill, Stroke, GradientFill, GradientStroke, Trim, Repeater, Group>;

struct ShapeGroup {
  std::string name;
  std::vector<Shape> shapes;
  std::optional<Transform> transform;
  friend bool operator==(const ShapeGroup&, const ShapeGroup&);
};

// A nested group, as a shape among shapes.
struct Group {
  ShapeGroup group;
  friend bool operator==(const Group&, const Group&) = default;
};

inline bool operator==(const ShapeGroup& a, const ShapeGroup& b) {
  return a.name == b.name && a.shapes == b.shapes && a.transform == b.transform;
}

struct Shapes {
  std::vector<ShapeGroup> groups;
  friend bool operator==(const Shapes&, const Shapes&) = default;
};
struct Solid {
  Rgba color;
  friend bool operator==(const Solid&, const Solid&) = default;
};
struct Precomp {
  std::string asset_id;
  friend bool operator==(const Precomp&, const Precomp&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};
using LayerContent = std::variant<Shapes, Solid, Precomp, None>;

struct Layer {
  std::string name;
  std::uint32_t index = 0;
  std::optional<std::uint32_t> parent;
  float in_point = 0.0f;
  float out_point = 0.0f;
  float start_time = 0.0f;
  Transform transform;
  Value<float> opacity{100.0f};  // percent
  LayerContent content;
  std::optional<std::int32_t> matte_mode;
  std::optional<std::uint32_t> matte_parent;
  bool is_matte = false;
  friend bool operator==(const Layer&, const Layer&) = default;
};

struct Asset {
  std::string id;
  std::vector<Layer> layers;
  friend bool operator==(const Asset&, const Asset&) = default;
};

struct Composition {
  std::string name;
  std::vector<Layer> layers;
  std::vector<Asset> assets;
  float frame_rate = 0.0f;
  float in_point = 0.0f;
  float out_point = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Composition&, const Composition&) = default;
};

}  // namespace varkel_plugin_animation::lottie
