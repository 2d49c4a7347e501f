/*
 * Gives the registry a newly built eraser tool that is timed by the registry's own clock,
 * whichever bundle set is passed.
 */
#include <varkel_plugin_eraser/bundle.hpp>

#include <memory>

#include <varkel_plugin_eraser/tool.hpp>

namespace varkel_plugin_eraser::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_tool(std::make_unique<tool::EraserTool>(registry.clock()));
}

}  // namespace varkel_plugin_eraser::bundle
