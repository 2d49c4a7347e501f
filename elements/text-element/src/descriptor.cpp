/*
 * Connects text runs to the component and bounds registries: one factory reads them from records,
 * and two bounds providers differ only in whether they keep a non-uniform scale.
 */
#include <varkel_plugin_text_element/descriptor.hpp>

#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_text_element/bounds.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/factory.hpp>

namespace varkel_plugin_text_element {

void TextElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::TextContentFactory>());
}

void TextElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Function-local statics, so repeated registrations share the same two immutable providers.
  static const auto uniform = std::make_shared<const bounds::TextBoundsProvider>(false);
  static const auto non_uniform = std::make_shared<const bounds::TextBoundsProvider>(true);
  bounds.register_for_component<components::TextContent>(uniform);
  // The marker component alone is not enough: an entity must also carry text content to match the
  // non-uniform provider.
  bounds.register_matcher(
      [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        return world.get<components::TextContent>(entity) != nullptr &&
               world.get<components::PreserveNonUniformTextScale>(entity) != nullptr;
      },
      non_uniform);
}

}  // namespace varkel_plugin_text_element
