#pragma once
// An ink stroke answers the selection as one box: hit anywhere in its turned box's hull,
// resized from the corners by one uniform factor, no handles of its own.
#include <utility>

#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_pen_element::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::components::bounds_provider::TransformGesture;

class StrokeBoundsProvider : public BoundsProvider {
 public:
  // The records snapshotted before a move, resize or rotation.
  explicit StrokeBoundsProvider(ComponentTypes snapshot) : snapshot_(std::move(snapshot)) {}

  // The box's corners scaled and turned about its centre, then moved.
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  // Inside world_bounds, edges included: far from the ink too.
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  // Scaled about its centre and moved, not turned; with the rotation.
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  // sign(sx * sy) * sqrt(|sx * sy|) on both axes.
  [[nodiscard]] Vec2 resize_scale(Vec2 proposed, ResizeAxis axis) const override;
  [[nodiscard]] bool scales_offset_in_group_resize() const override { return false; }
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;

 private:
  ComponentTypes snapshot_;
};

// A pen stroke's points follow its transform, so a transform gesture snapshots its record.
class PenElementBoundsProvider final : public StrokeBoundsProvider {
 public:
  PenElementBoundsProvider();
};

}  // namespace varkel_plugin_pen_element::bounds
