/*
 * Hands the registry one descriptor paired with a render plugin, and then the drawing tool, each
 * as a freshly made object whose ownership passes to the registry.
 */
#include <varkel_plugin_freedraw/bundle.hpp>

#include <memory>

#include <varkel_plugin_freedraw/render_plugin.hpp>
#include <varkel_plugin_freedraw/tool.hpp>

namespace varkel_plugin_freedraw::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<FreedrawPluginDescriptor>(), std::make_unique<plugin::FreedrawRenderPlugin>());
  registry.register_tool(std::make_unique<tool::FreedrawTool>());
}

}  // namespace varkel_plugin_freedraw::bundle
