/*
 * Gives the registry one descriptor paired with its render plugin, then a drawing tool built on
 * the registry's own clock; the bundle set is ignored, so each set gets the same registrations.
 */
#include <varkel_plugin_highlighter/bundle.hpp>

#include <memory>

#include <varkel_plugin_highlighter/render_plugin.hpp>
#include <varkel_plugin_highlighter/tool.hpp>

namespace varkel_plugin_highlighter::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<HighlighterElementPluginDescriptor>(),
                           std::make_unique<plugin::HighlighterElementPlugin>());
  registry.register_tool(std::make_unique<tool::HighlighterTool>(registry.clock()));
}

}  // namespace varkel_plugin_highlighter::bundle
