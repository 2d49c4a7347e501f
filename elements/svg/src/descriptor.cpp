/*
 * Connects the SVG element to the core registries, with SvgIconSource as the common key: its
 * presence decides ownership, and the bounds provider is registered for it.
 */
#include <varkel_plugin_svg/descriptor.hpp>

#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_svg/factory.hpp>

namespace varkel_plugin_svg {

bool SvgPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world,
                                      varkel_core::entity::EntityId entity) const {
  return world.get<components::SvgIconSource>(entity) != nullptr;
}

void SvgPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::SvgIconFactory>());
}

void SvgPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Built on the first call and shared from then on, so every registry passed in gets the same
  // immutable provider.
  static const auto provider = std::make_shared<const SvgBoundsProvider>();
  bounds.register_for_component<components::SvgIconSource>(provider);
}

}  // namespace varkel_plugin_svg
