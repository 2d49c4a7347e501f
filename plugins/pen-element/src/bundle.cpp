/*
 * Registers the pen element plugin's descriptor with the registry, handed over as a unique_ptr,
 * whichever bundle set is asked for.
 */
#include <varkel_plugin_pen_element/bundle.hpp>

#include <memory>

namespace varkel_plugin_pen_element::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<PenElementPluginDescriptor>());
}

}  // namespace varkel_plugin_pen_element::bundle
