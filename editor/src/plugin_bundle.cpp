/*
 * Gathers render plugins with their descriptors, and tools, in the order they are registered,
 * taking ownership of each.
 */
#include <varkel_editor/plugin_bundle.hpp>

#include <utility>

namespace varkel_editor::plugin_bundle {

namespace runtime = varkel_renderer::runtime;

void PluginBundleRegistry::register_bundle(
    std::unique_ptr<varkel_core::plugin_registry::RenderPluginDescriptor> descriptor,
    std::unique_ptr<runtime::RenderPlugin> plugin) {
  registrar.register_plugin(std::move(descriptor));
  render_plugins.push_back(std::move(plugin));
}

void PluginBundleRegistry::register_tool(std::unique_ptr<varkel_core::tools::Tool> tool) {
  tools.push_back(std::move(tool));
}

const varkel_base::clock::Clock& PluginBundleRegistry::clock() const {
  static const varkel_base::clock::SteadyClock steady;
  // The fallback is static, so the returned reference outlives the call; a board clock that is set
  // must outlive its users.
  return board_clock != nullptr ? *board_clock : steady;
}

}  // namespace varkel_editor::plugin_bundle
