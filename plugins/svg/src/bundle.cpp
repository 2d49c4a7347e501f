/*
 * Hands the registry the plugin's descriptor paired with its render plugin, and then its tool; the
 * bundle set is ignored, so each set gets the same three objects.
 */
#include <varkel_plugin_svg/bundle.hpp>

#include <memory>

#include <varkel_plugin_svg/descriptor.hpp>
#include <varkel_plugin_svg/plugin.hpp>
#include <varkel_plugin_svg/tool.hpp>

namespace varkel_plugin_svg::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<SvgPluginDescriptor>(), std::make_unique<plugin::SvgPlugin>());
  registry.register_tool(std::make_unique<tool::SvgTool>());
}

}  // namespace varkel_plugin_svg::bundle
