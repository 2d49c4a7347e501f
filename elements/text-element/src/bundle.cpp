/*
 * Registers the text element's descriptor and its render plugin as one bundle, handing the plugin
 * the registry's clock; the bundle set argument does not affect what is registered.
 */
#include <varkel_plugin_text_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_text_element/descriptor.hpp>
#include <varkel_plugin_text_element/render_plugin.hpp>

namespace varkel_plugin_text_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<TextElementPluginDescriptor>(),
                           std::make_unique<text_plugin::TextElementPlugin>(registry.clock()));
}

}  // namespace varkel_plugin_text_element::bundle
