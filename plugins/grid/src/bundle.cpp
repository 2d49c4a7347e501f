/*
 * Hands the registry a new descriptor and a new render plugin as one bundle, giving up ownership
 * of both, whichever bundle set is asked for.
 */
#include <varkel_plugin_grid/bundle.hpp>

#include <memory>

#include <varkel_plugin_grid/descriptor.hpp>
#include <varkel_plugin_grid/render_plugin.hpp>

namespace varkel_plugin_grid::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<GridPluginDescriptor>(), std::make_unique<renderer::GridPlugin>());
}

}  // namespace varkel_plugin_grid::bundle
