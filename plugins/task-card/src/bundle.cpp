#include <varkel_plugin_task_card/bundle.hpp>

#include <memory>

#include <varkel_plugin_task_card/render_plugin.hpp>
#include <varkel_plugin_task_card/tool.hpp>

namespace varkel_plugin_task_card::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<TaskCardPluginDescriptor>(registry.clock()),
                           std::make_unique<renderer::TaskCardPlugin>());
  // In both sets: a board opened without its manifest places cards as well.
  registry.register_tool(std::make_unique<tool::TaskCardTool>());
}

}  // namespace varkel_plugin_task_card::bundle
