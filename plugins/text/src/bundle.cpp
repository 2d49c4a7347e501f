#include <varkel_plugin_text/bundle.hpp>

#include <memory>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/descriptor.hpp>
#include <varkel_plugin_text/factory.hpp>
#include <varkel_plugin_text/plugin.hpp>

namespace varkel_plugin_text {

bool TextPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const {
  return world.get<components::TextBoxContent>(entity) != nullptr;
}

void TextPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::TextBoxContentFactory>());
}

namespace bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<TextPluginDescriptor>(),
                           std::make_unique<plugin::TextPlugin>(registry.clock()));
}

}  // namespace bundle
}  // namespace varkel_plugin_text
