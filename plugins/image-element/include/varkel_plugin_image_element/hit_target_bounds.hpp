#pragma once
// The bounds of a media card's clickable part (a button, a bar): never moved, resized or
// framed on its own, and boxed without the card's rotation.
#include <varkel_core/components/bounds_provider.hpp>

namespace varkel_plugin_image_element::hit_target_bounds {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class HitTargetBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override {
    return local.to_world(transform.position, transform.scale);
  }
  [[nodiscard]] bool allow_translate(const VoskWorld& /*world*/, EntityId /*entity*/) const override { return false; }
  [[nodiscard]] bool allow_resize_transform(const VoskWorld& /*world*/, EntityId /*entity*/) const override {
    return false;
  }
  [[nodiscard]] bool include_in_multi_selection_frame(const VoskWorld& /*world*/, EntityId /*entity*/) const override {
    return false;
  }
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override {
    return {local.to_world(transform.position, transform.scale), 0.0f};
  }
};

}  // namespace varkel_plugin_image_element::hit_target_bounds
