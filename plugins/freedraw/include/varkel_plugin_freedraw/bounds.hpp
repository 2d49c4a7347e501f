#pragma once
// A freehand stroke answers the selection through its outline: transformed about its box's
// centre, hit inside the outline (even-odd) or near an edge, resized freely with all eight
// handles. The eraser tests the same outline.
#include <span>

#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_freedraw::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::SelectionBounds;

// The local point p in the world: scaled and turned about the pivot, then moved.
[[nodiscard]] Vec2 transform_point(const Transform& transform, Vec2 p, Vec2 pivot);
// The world point w in local coordinates; an axis scaled by 0.001 or less is left undivided.
[[nodiscard]] Vec2 inverse_transform_point(const Transform& transform, Vec2 w, Vec2 pivot);

// Whether p lies inside the closed outline by the even-odd rule (three points or more).
[[nodiscard]] bool outline_contains(std::span<const Vec2> outline, Vec2 p);
// Whether p lies within `tolerance` of an edge of the closed outline (two points or more).
[[nodiscard]] bool outline_near(std::span<const Vec2> outline, Vec2 p, float tolerance);

class FreedrawBoundsProvider final : public BoundsProvider {
 public:
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  // Inside the outline, or within max(5 / zoom, 5) world units of an edge.
  [[nodiscard]] bool hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                       const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity,
                                       Vec2 point, float zoom) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  // Scaled about its centre and moved, not turned; with the rotation.
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool scales_offset_in_group_resize() const override { return false; }
};

}  // namespace varkel_plugin_freedraw::bounds
