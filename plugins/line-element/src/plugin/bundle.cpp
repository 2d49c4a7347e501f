/*
 * Registers the line element plugin by handing the registry ownership of a new descriptor and a
 * new plugin; the bundle set makes no difference.
 */
#include <varkel_plugin_line_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_line_element/plugin.hpp>

namespace varkel_plugin_line_element::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<plugin::LineElementPluginDescriptor>(),
                           std::make_unique<plugin::LineElementPlugin>());
}

}  // namespace varkel_plugin_line_element::bundle
