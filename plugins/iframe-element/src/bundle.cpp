/*
 * Hands the registry the embeds' descriptor and render plugin together as one bundle, then the
 * tool by itself, and gives up ownership of all three. The bundle set is ignored, so every set
 * gets the same parts.
 */
#include <varkel_plugin_iframe_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_iframe_element/descriptor.hpp>
#include <varkel_plugin_iframe_element/render_plugin.hpp>
#include <varkel_plugin_iframe_element/tool.hpp>

namespace varkel_plugin_iframe_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<IframeElementPluginDescriptor>(),
                           std::make_unique<renderer::IframePlugin>());
  registry.register_tool(std::make_unique<tool::IframeTool>());
}

}  // namespace varkel_plugin_iframe_element::bundle
