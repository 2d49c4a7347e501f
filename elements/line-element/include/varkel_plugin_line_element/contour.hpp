#pragma once
// Where connectors meet shapes: an outline per shape kind in the shape's local frame (centre
// at the origin, unscaled, unrotated), containment, the nearest outline point with the side
// it belongs to, and the outline point of a side and parameter. Pure functions; degenerate
// input gives none or an empty outline, never an error.
#include <cstdint>
#include <optional>
#include <vector>

#include <varkel_core/vec2.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::contour {

using binding::Side;
using varkel_core::Vec2;
using varkel_plugin_shape_element::components::Geometry;

// Implicitly closed; some kinds repeat their first point at the end.
using Outline = std::vector<Vec2>;

struct ContourHit {
  float t = 0.0f;  // 0..1 along the side, from its minimum coordinate
  Side side = Side::Top;
  Vec2 point;
  friend bool operator==(const ContourHit&, const ContourHit&) = default;
};

struct SideT {
  Side side = Side::Top;
  float t = 0.0f;
  friend bool operator==(const SideT&, const SideT&) = default;
};

// None for the round and rectangle kinds (circle, rect, rounded rect, ellipse, document).
[[nodiscard]] std::optional<Outline> shape_outline(const Geometry& geometry);
[[nodiscard]] bool shape_contains_point(const Geometry& geometry, Vec2 point);
// Round kinds: the point of the ellipse on the ray from the centre through the point (none
// at the centre). Rectangle kinds: none, the box is the caller's.
[[nodiscard]] std::optional<ContourHit> shape_nearest_contour_point(const Geometry& geometry, Vec2 point);
// None for the rectangle kinds.
[[nodiscard]] std::optional<Vec2> shape_side_point(const Geometry& geometry, Side side, float t);
// Width and height of the local box.
[[nodiscard]] Vec2 shape_size(const Geometry& geometry);

// Where the ray from the origin along the side's outward direction leaves the outline.
[[nodiscard]] std::optional<Vec2> contour_side_center(const Outline& outline, Side side);
// The nearest exit of the ray from the origin along the direction.
[[nodiscard]] std::optional<Vec2> ray_cast_polygon(const Outline& outline, Vec2 direction);
[[nodiscard]] Vec2 ellipse_side_point(Side side, float rx, float ry, float t);
[[nodiscard]] std::optional<Vec2> nearest_ellipse_point(float rx, float ry, Vec2 point);
// The nearest box line (ties: top, bottom, left, right) and the clamped parameter on it.
[[nodiscard]] SideT side_t_for_bbox_projection(float width, float height, Vec2 point);
[[nodiscard]] Outline regular_polygon_points(std::uint32_t n, float width, float height, float start_angle);
[[nodiscard]] Outline arrow_points(bool pointing_right, float width, float height);

}  // namespace varkel_plugin_line_element::contour
