#pragma once
// A frame's answers to the select tool: hit anywhere on it and in the title strip above it,
// an upright selection box, and resizing by its dimensions with the aspect of a preset kept.
#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_frame::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class FrameBoundsProvider final : public BoundsProvider {
 public:
  // The box under position and scale; a frame is never turned.
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  // At zoom 1.
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  // Inside the frame or in the 40-screen-pixel strip above it.
  [[nodiscard]] bool hit_test_geometry(const Transform& transform, const BoundingBox& local, const VoskWorld& world,
                                       EntityId entity, Vec2 point, float zoom) const override;
  [[nodiscard]] std::vector<EntityId> handle_edit_related_entities(const VoskWorld& world,
                                                                   EntityId entity) const override;
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool aspect_locked_resize(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
};

}  // namespace varkel_plugin_frame::bounds
