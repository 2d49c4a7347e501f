/*
 * Works out where text goes in each kind of shape, as a width, a height and a shift of the area's
 * centre from the shape's centre. One layout fits the text inside the outline, the other fills the
 * bounds less an inset; both leave cylinders to db_text_body_layout.
 */
#include <varkel_plugin_shape/text_area.hpp>

#include <cmath>

#include <varkel_plugin_shape/outline.hpp>

namespace varkel_plugin_shape::text_area {
namespace {

using varkel_plugin_shape_element::components::ShapeKind;

constexpr float kSqrt2 = 1.4142135f;

float at_least_zero(float value) { return std::fmax(value, 0.0f); }

}  // namespace

TextArea inscribed_text_layout(const Geometry& geometry) {
  const float w = geometry.a, h = geometry.b;
  switch (geometry.kind) {
    // The square inscribed in a circle of radius a has sides of a times the root of 2; for radius
    // 50 that is 70.7 wide, with the height cut to 67.2.
    case ShapeKind::Circle: return {kSqrt2 * geometry.a, 0.95f * kSqrt2 * geometry.a};
    case ShapeKind::Ellipse: return {kSqrt2 * geometry.a, kSqrt2 * geometry.b};
    // A margin of 12 on each side.
    case ShapeKind::Rect: return {at_least_zero(w - 24.0f), at_least_zero(h - 24.0f)};
    case ShapeKind::RoundedRect:
    case ShapeKind::Document: return {w, h};
    // Towards the base, where the triangle is widest.
    case ShapeKind::Triangle: return {0.5f * w, 0.5f * h, 0.0f, 0.24f * h};
    case ShapeKind::Diamond: return {0.52f * w, 0.52f * h};
    case ShapeKind::Pentagon: return {0.58f * w, 0.55f * h};
    case ShapeKind::Hexagon: return {0.52f * w, 0.72f * h};
    case ShapeKind::Star: return {0.38f * w, 0.28f * h, 0.0f, -0.005f * h};
    case ShapeKind::Octagon: return {0.58f * w, 0.73f * h};
    // On the shaft, away from the head.
    case ShapeKind::ArrowRight: return {0.7f * w, 0.42f * h, -0.125f * w, 0.0f};
    case ShapeKind::ArrowLeft: return {0.7f * w, 0.42f * h, 0.125f * w, 0.0f};
    case ShapeKind::ArrowBoth: return {0.5f * w, 0.4f * h};
    case ShapeKind::SpeechBubble: return {0.78f * w, 0.58f * h, 0.0f, -0.1f * h};
    case ShapeKind::Cloud: return {0.56f * w, 0.42f * h, 0.0f, -0.035f * h};
    case ShapeKind::Db: return db_text_body_layout(0.6f * w, w, h);
    // The bars of the cross outline are 0.4 of the shorter side thick, so this fits in the square
    // where they meet.
    case ShapeKind::Cross: return {0.38f * std::fmin(w, h), 0.38f * std::fmin(w, h)};
  }
  return {};
}

// The inset is the total for both sides, taken off once.
TextArea bounds_text_layout(const Geometry& geometry, float inset) {
  const float w = geometry.a, h = geometry.b;
  switch (geometry.kind) {
    case ShapeKind::Rect:
    case ShapeKind::RoundedRect:
    case ShapeKind::Document: return {at_least_zero(w - inset), at_least_zero(h - inset)};
    // The body above the tail.
    case ShapeKind::SpeechBubble: return {at_least_zero(w - inset), at_least_zero(0.8f * h - inset), 0.0f, -0.1f * h};
    case ShapeKind::Db: return db_text_body_layout(at_least_zero(w - inset), w, h);
    default: {
      const auto [bw, bh] = geometry.bounds();
      return {bw, bh};
    }
  }
}

TextArea db_text_body_layout(float body_width, float width, float height) {
  // Text starts below the rings and ends at 40 % of the height. At 200 by 100, c is 22.5, top
  // 11.15 and bottom 40, giving a height of 28.85 centred at about 25.6.
  const float c = outline::db_cap_h(at_least_zero(width) / 2.0f, at_least_zero(height) / 2.0f);
  // Never higher than 4 % of the height above the centre.
  const float top = std::fmax(-0.04f * height, 0.04f * height + 2.54f * c - 0.5f * height);
  const float bottom = 0.4f * height;
  return {at_least_zero(body_width), at_least_zero(bottom - top), 0.0f, (top + bottom) / 2.0f};
}

}  // namespace varkel_plugin_shape::text_area
