/*
 * Adds the table plugin to an editor registry: the descriptor, the tool, the hover system and the
 * click answers each go into their own part of it. The registry takes ownership of the first
 * three; the bundle set is ignored.
 */
#include <varkel_plugin_table/bundle.hpp>

#include <memory>

#include <varkel_plugin_table/answers.hpp>
#include <varkel_plugin_table/hover.hpp>
#include <varkel_plugin_table/tool.hpp>

namespace varkel_plugin_table::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<TablePluginDescriptor>(registry.clock()));
  registry.register_tool(std::make_unique<tool::TableTool>());
  registry.registrar.world_systems.push_back(std::make_unique<hover::TableHoverSystem>());
  answers::register_into(registry.click_answers);
}

}  // namespace varkel_plugin_table::bundle
