/*
 * Supplies the shape element's component factories and its bounds provider to the core registries.
 * The provider is registered under Geometry, so that component is what ties an entity to it.
 */
#include <varkel_plugin_shape_element/descriptor.hpp>

#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_shape_element/factory.hpp>

namespace varkel_plugin_shape_element {

void ShapeElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::GeometryFactory>());
  components.register_factory(std::make_unique<factory::FillFactory>());
  components.register_factory(std::make_unique<factory::StrokeFactory>());
  components.register_factory(std::make_unique<factory::ShadowFactory>());
}

void ShapeElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Built on the first call and shared by later ones, so several registries can hold the same
  // immutable provider.
  static const auto provider = std::make_shared<const ShapeElementBoundsProvider>();
  bounds.register_for_component<components::Geometry>(provider);
}

}  // namespace varkel_plugin_shape_element
