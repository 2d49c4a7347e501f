#pragma once
// Where a bound line end sits on its target for a given side: the local point on the box or
// the shape's outline, then the world point; the outward normal of a side in world space;
// and the cost of entering a side at an angle.
#include <optional>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::anchors {

using binding::BindingAnchor;
using binding::LineBindingEnd;
using binding::Side;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::Geometry;

// The centre of a side of a box centred on the origin: top (0, max y).
[[nodiscard]] Vec2 side_center_local(const BoundingBox& local, Side side);
// The point at t along the side, t clamped to 0..1, from the side's smaller coordinate.
[[nodiscard]] Vec2 side_point_local(const BoundingBox& local, Side side, float t);
// Where the ray from the local origin along the side leaves the outline; for a shape without
// an outline (or none at all) the box side at the origin's coordinate: top (0, max y).
[[nodiscard]] Vec2 side_center_local_geom(const BoundingBox& local, Side side, const Geometry* geometry);
// Fixed sides clamp t to 0..1 on the box; fixed points snap to the outline when it has one.
[[nodiscard]] Vec2 local_anchor_for_side(const BindingAnchor& anchor, const BoundingBox& local, Side side,
                                         const Geometry* geometry);
// The end's anchor on the target's box as it is now: a fixed point keeps its place relative
// to the box cached with the end (as a resize by scale carries it), so a target resized by
// its dimensions does not leave it behind. Other anchors, and ends with no cached box, as
// they are.
[[nodiscard]] BindingAnchor anchor_on_box(const LineBindingEnd& end, const BoundingBox& local);
// Carries the end over to the target's current box: its fixed point as `anchor_on_box`
// places it, the box cached. False when the cached box was absent or the same.
bool follow_target_box(LineBindingEnd& end, const BoundingBox& local);
// None when the target lacks a box or any placement, and when a fixed anchor is asked for a
// side other than its own.
[[nodiscard]] std::optional<Vec2> resolve_anchor_for_side(const LineBindingEnd& end, const VoskWorld& world,
                                                          const PreviewState& preview, Side side);
// The same on a placement of the target already known.
[[nodiscard]] std::optional<Vec2> resolve_anchor_for_side(const LineBindingEnd& end, const VoskWorld& world,
                                                          const std::optional<Transform>& placement, Side side);
// Zero when the scaled direction vanishes; a negative scale flips it.
[[nodiscard]] Vec2 world_side_normal(Side side, const Transform& transform);
// 0 within 45° of the side's normal line (either sense), up to 0.7071068 along the side.
[[nodiscard]] float entry_angle_penalty(std::optional<Side> side, const std::optional<Transform>& transform,
                                        Vec2 direction);

// Milliseconds spent placing anchors on this thread since the frame build last reset it.
[[nodiscard]] double& line_contour_ms();
// Adds the time of its scope to the accumulator; a scope opened inside another on the same
// thread reads no clock of its own, so a caller placing many anchors times them once.
class ContourScope {
 public:
  ContourScope();
  ~ContourScope();
  ContourScope(const ContourScope&) = delete;
  ContourScope& operator=(const ContourScope&) = delete;

 private:
  double start_ = 0.0;
};
// The clock the accumulator reads on this thread; null restores the steady clock.
void set_line_contour_clock(const varkel_base::clock::Clock* clock);

}  // namespace varkel_plugin_line_element::anchors
