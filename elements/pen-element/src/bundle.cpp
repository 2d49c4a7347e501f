/*
 * Makes the pen element available to the editor by registering its descriptor together with its
 * render plugin, whichever bundle set is asked for.
 */
#include <varkel_plugin_pen_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_pen_element/render_plugin.hpp>

namespace varkel_plugin_pen_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<PenElementPluginDescriptor>(), std::make_unique<plugin::PenElementPlugin>());
}

}  // namespace varkel_plugin_pen_element::bundle
