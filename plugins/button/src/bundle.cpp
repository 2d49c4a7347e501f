/*
 * Hands the registry one descriptor and one render plugin, with their ownership; the set argument
 * does not affect what is registered.
 */
#include <varkel_plugin_button/bundle.hpp>

#include <memory>

#include <varkel_plugin_button/render_plugin.hpp>

namespace varkel_plugin_button::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<ButtonPluginDescriptor>(), std::make_unique<plugin::ButtonPlugin>());
}

}  // namespace varkel_plugin_button::bundle
