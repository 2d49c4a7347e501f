#include <varkel_plugin_layout/descriptor.hpp>

#include <memory>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_layout/factory.hpp>

namespace varkel_plugin_layout {

bool LayoutPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world,
                                         varkel_core::entity::EntityId entity) const {
  return world.get<components::LayoutContainer>(entity) != nullptr;
}

void LayoutPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& registry) const {
  registry.register_factory(std::make_unique<factory::LayoutComponentFactory>());
  registry.register_factory(std::make_unique<factory::LayoutItemComponentFactory>());
}

}  // namespace varkel_plugin_layout
