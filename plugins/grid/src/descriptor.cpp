/*
 * Gives the component registry one new GridFactory, which the registry then owns, each time
 * registration is asked for.
 */
#include <varkel_plugin_grid/descriptor.hpp>

#include <memory>

#include <varkel_plugin_grid/factory.hpp>

namespace varkel_plugin_grid {

void GridPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::GridFactory>());
}

}  // namespace varkel_plugin_grid
