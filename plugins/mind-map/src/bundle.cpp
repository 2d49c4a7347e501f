/*
 * Registers the mind-map plugin with the editor: its descriptor, which shares the registry's
 * clock, its renderer, its tool, its hover system and its click answers, the same for every bundle
 * set.
 */
#include <varkel_plugin_mind_map/bundle.hpp>

#include <memory>

#include <varkel_plugin_mind_map/answers.hpp>
#include <varkel_plugin_mind_map/descriptor.hpp>
#include <varkel_plugin_mind_map/hover.hpp>
#include <varkel_plugin_mind_map/tool.hpp>

namespace varkel_plugin_mind_map::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  // The registry takes ownership of the objects handed over here.
  registry.register_bundle(std::make_unique<MindMapPluginDescriptor>(registry.clock()),
                           std::make_unique<renderer::MindMapPlugin>());
  registry.register_tool(std::make_unique<tool::MindMapTool>());
  registry.registrar.world_systems.push_back(std::make_unique<hover::MindMapHoverSystem>());
  answers::register_into(registry.click_answers);
}

}  // namespace varkel_plugin_mind_map::bundle
