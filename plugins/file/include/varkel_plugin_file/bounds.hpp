#pragma once
// A card's selection frame, hit area and resize cover its label overhang and the two lines
// under it; a card keeps its proportions and never turns.
#include <optional>

#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_file::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::components::bounds_provider::TransformGesture;

// The card's box, its label and the name and size rectangles, grown by 2 on every side.
[[nodiscard]] BoundingBox file_selection_bounds_local(const BoundingBox& box);

class FileBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  // One factor for both axes: the smaller at a corner, the dragged axis's at an edge.
  [[nodiscard]] Vec2 resize_scale(Vec2 proposed, ResizeAxis axis) const override;
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
};

}  // namespace varkel_plugin_file::bounds
