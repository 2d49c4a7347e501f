/*
 * Hands the registry a new descriptor, system and tool, each owned by it from then on; the bundle
 * set is ignored, so the same three are registered for any set.
 */
#include <varkel_plugin_frame/bundle.hpp>

#include <memory>

#include <varkel_plugin_frame/system.hpp>
#include <varkel_plugin_frame/tool.hpp>

namespace varkel_plugin_frame::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<FramePluginDescriptor>());
  registry.registrar.world_systems.push_back(std::make_unique<system::FrameSystem>());
  registry.register_tool(std::make_unique<tool::FrameTool>());
}

}  // namespace varkel_plugin_frame::bundle
