/*
 * Hooks the link plugin into the editor: its descriptor and its render plugin go in as one bundle,
 * and badge::press joins the hit areas so that drawn badges can be pressed.
 */
#include <varkel_plugin_link/bundle.hpp>

#include <memory>

#include <varkel_plugin_link/badge.hpp>
#include <varkel_plugin_link/descriptor.hpp>
#include <varkel_plugin_link/render_plugin.hpp>

namespace varkel_plugin_link::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<plugin::LinkPluginDescriptor>(),
                           std::make_unique<render::LinkRenderPlugin>());
  registry.registrar.plugins.add_hit_area(badge::press);
}

}  // namespace varkel_plugin_link::bundle
