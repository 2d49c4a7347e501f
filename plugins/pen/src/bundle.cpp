/*
 * Hands the registry ownership of one new pen tool, which runs on the registry's own clock,
 * whichever bundle set is asked for.
 */
#include <varkel_plugin_pen/bundle.hpp>

#include <memory>

#include <varkel_plugin_pen/tool.hpp>

namespace varkel_plugin_pen::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_tool(std::make_unique<tool::PenTool>(registry.clock()));
}

}  // namespace varkel_plugin_pen::bundle
