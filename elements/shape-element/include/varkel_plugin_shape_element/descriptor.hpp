#pragma once
// How the shape-element kind presents itself to the board's registrar: its four record
// factories and the bounds provider of every entity with a Geometry.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_shape_element {

// The defaults answer everything: the box and transform are the shape's.
class ShapeElementBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {};

class ShapeElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "shape-element"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& /*world*/,
                                 varkel_core::entity::EntityId /*entity*/) const override {
    return false;
  }
  // Geometry, fill, stroke, shadow, in that order.
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_shape_element
