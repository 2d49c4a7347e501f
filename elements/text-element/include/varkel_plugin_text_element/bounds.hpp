#pragma once
// Bounds, hit tests and resizing of text runs. A run is drawn scaled by its transform's
// scale y on both axes unless it keeps its non-uniform scale, and its box follows the scale
// it is drawn with. Resizing always scales a run uniformly.
#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_text_element::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::SelectionBounds;

// The scale a run is drawn with: (scale y, scale y), or the transform's own when the run
// keeps a non-uniform scale.
[[nodiscard]] Vec2 renderer_scale(const Transform& transform, bool preserve_non_uniform);

// Rotations below this many radians count as none.
inline constexpr float kRotationEpsilon = 0.001f;

class TextBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  explicit TextBoundsProvider(bool preserve_non_uniform = false) : preserve_non_uniform_(preserve_non_uniform) {}

  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  // Edges scale by their own axis, corners by the smaller factor; both axes alike.
  [[nodiscard]] Vec2 resize_scale(Vec2 proposed, ResizeAxis axis) const override;

 private:
  // The local box under the drawn scale, moved to the transform's position.
  [[nodiscard]] BoundingBox placed_box(const Transform& transform, const BoundingBox& local) const;

  bool preserve_non_uniform_;
};

}  // namespace varkel_plugin_text_element::bounds
