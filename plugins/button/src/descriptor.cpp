/*
 * Tells the board which entities are buttons by the presence of a ButtonMarker, and registers the
 * record factory and the bounds provider. Both ownership and capabilities rest on owns_entity,
 * while the bounds matcher makes the same test itself.
 */
#include <varkel_plugin_button/descriptor.hpp>

#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_button/bounds.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_button/factory.hpp>

namespace varkel_plugin_button {

bool ButtonPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world,
                                         varkel_core::entity::EntityId entity) const {
  return world.get<components::ButtonMarker>(entity) != nullptr;
}

Capabilities ButtonPluginDescriptor::get_capabilities(varkel_core::world::VoskWorld& world,
                                                                  varkel_core::entity::EntityId entity) const {
  // The board joins every descriptor's answer for an entity: answering for all would call
  // every element a button.
  if (!owns_entity(world, entity)) return {};
  return {Capability::Button};
}

void ButtonPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::ButtonFactory>());
}

void ButtonPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Built on the first call and shared by later ones; the provider has no fields of its own.
  static const auto provider = std::make_shared<const bounds::ButtonBoundsProvider>();
  bounds.register_matcher(
      [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        // Not a call to owns_entity, which takes a mutable world where the matcher gets a const
        // one.
        return world.get<components::ButtonMarker>(entity) != nullptr;
      },
      provider);
}

}  // namespace varkel_plugin_button
