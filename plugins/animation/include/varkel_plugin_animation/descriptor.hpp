#pragma once
// How the animation kind presents itself to the board: its record factory, and bounds that
// follow the picture (the composition fitted into the element's box) once its size is known.
#include <optional>
#include <vector>

#include <varkel_core/component_type.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_animation {

using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::components::bounds_provider::TransformGesture;

// Animation, Transform, BoundingBox and ZIndex: what the render plugin reads.
[[nodiscard]] const std::vector<varkel_core::component_type::Key>& animation_deps();

class AnimationBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // Within the picture turned with the element, borders included; the whole box while the
  // composition's size is unknown.
  [[nodiscard]] bool hit_test_geometry(const varkel_core::components::Transform& transform,
                                       const varkel_core::components::BoundingBox& local,
                                       const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity,
                                       varkel_core::Vec2 point, float zoom) const override;
  [[nodiscard]] SelectionBounds selection_bounds_with_world(const varkel_core::components::Transform& transform,
                                                            const varkel_core::components::BoundingBox& local,
                                                            const varkel_core::world::VoskWorld& world,
                                                            varkel_core::entity::EntityId entity) const override;
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const override;
};

class AnimationPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "animation"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_animation
