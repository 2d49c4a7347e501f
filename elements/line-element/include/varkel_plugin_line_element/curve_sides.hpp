#pragma once
// Which sides a curved connector leaves and enters by: side pairs, handle lengths and
// detours are scored by box crossings, entry angles and length, and the best is kept. Also
// the polyline sampling and box tests the choice rests on, and the line clip step.
#include <optional>
#include <span>
#include <vector>

#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::curve_sides {

using anchors::Side;
using components::HandleList;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// Along the direction of travel at either end; zero for fewer than two points.
[[nodiscard]] Vec2 polyline_endpoint_tangent(std::span<const Vec2> points, const HandleList* handles, bool at_start);
// The first point, then each segment's end, a curved segment at twelve steps.
[[nodiscard]] std::vector<Vec2> sample_polyline_points(std::span<const Vec2> points, const HandleList* handles);
[[nodiscard]] float polyline_length_estimate(std::span<const Vec2> points, const HandleList* handles);
// Through the box shrunk by 0.5; touching it only at the segment's very end does not count.
[[nodiscard]] bool segment_crosses_bounds(const BoundingBox& box, Vec2 a, Vec2 b);
[[nodiscard]] bool polyline_intersects_bounds_with_handles(std::span<const Vec2> points, const HandleList* handles,
                                                           const BoundingBox& box);
// One side of a parametric clip: narrows [entry, exit] by the half-plane p·t <= q.
[[nodiscard]] bool clip_interval_step(float& entry, float& exit, float p, float q);

struct CurveSideChoice {
  std::vector<Vec2> points;
  std::optional<HandleList> handles;
  Side start_side = Side::Top;
  Side end_side = Side::Top;  // an unbound end reads Right
};

struct CurveSideInput {
  std::optional<anchors::LineBindingEnd> start;
  std::optional<anchors::LineBindingEnd> end;
  std::span<const Vec2> points;
  const HandleList* handles = nullptr;
  std::optional<Transform> start_transform;
  std::optional<Transform> end_transform;
  std::optional<BoundingBox> start_bounds;  // world boxes
  std::optional<BoundingBox> end_bounds;
  Vec2 current_start;
  Vec2 current_end;
};

// None when neither end is bound, both are fixed, one is fixed and the other unbound, or a
// side fails to resolve.
[[nodiscard]] std::optional<CurveSideChoice> choose_best_curve_sides_preview(const CurveSideInput& input,
                                                                             const anchors::VoskWorld& world,
                                                                             const anchors::PreviewState& preview);

}  // namespace varkel_plugin_line_element::curve_sides
