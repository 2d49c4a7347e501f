/*
 * Adds the shape plugin to an editor: its descriptor, which runs on the registry's clock, its
 * stroke system and its drawing tool, the same for every bundle set.
 */
#include <varkel_plugin_shape/bundle.hpp>

#include <memory>

#include <varkel_plugin_shape/stroke_system.hpp>
#include <varkel_plugin_shape/tool.hpp>

namespace varkel_plugin_shape::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<ShapePluginDescriptor>(registry.clock()));
  registry.registrar.world_systems.push_back(std::make_unique<stroke_system::ShapeStrokeSystem>());
  registry.register_tool(std::make_unique<tool::ShapeTool>());
}

}  // namespace varkel_plugin_shape::bundle
