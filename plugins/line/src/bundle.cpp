/*
 * Registers the plugin's descriptor, a world system and a late world system for every bundle set,
 * and adds the tool for the manifest set alone. Each object is handed over by unique_ptr, so
 * ownership leaves this function with the call.
 */
#include <varkel_plugin_line/bundle.hpp>

#include <memory>

#include <varkel_plugin_line/label_gaps.hpp>
#include <varkel_plugin_line/system.hpp>
#include <varkel_plugin_line/tool.hpp>

namespace varkel_plugin_line::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set) {
  registry.registrar.register_plugin(std::make_unique<LinePluginDescriptor>());
  registry.registrar.world_systems.push_back(std::make_unique<system::LineSystem>());
  registry.registrar.register_late_world_system(std::make_unique<label_gaps::LineLabelGapSystem>());
  // Boards without a plugins manifest have no line tool.
  if (set == varkel_editor::plugin_bundle::BundleSet::Manifest) registry.register_tool(std::make_unique<tool::LineTool>());
}

}  // namespace varkel_plugin_line::bundle
