/*
 * Adds the layout plugin's descriptor and its world system to the registry for whichever bundle
 * set is asked for, and the layout tool only for the Manifest set, with ownership passed through
 * unique pointers.
 */
#include <varkel_plugin_layout/bundle.hpp>

#include <memory>

#include <varkel_plugin_layout/system.hpp>
#include <varkel_plugin_layout/tool.hpp>

namespace varkel_plugin_layout::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set) {
  registry.registrar.register_plugin(std::make_unique<LayoutPluginDescriptor>());
  registry.registrar.world_systems.push_back(std::make_unique<system::LayoutSystem>());
  if (set == varkel_editor::plugin_bundle::BundleSet::Manifest) {
    registry.register_tool(std::make_unique<tool::LayoutTool>());
  }
}

}  // namespace varkel_plugin_layout::bundle
