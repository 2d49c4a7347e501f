#include <varkel_plugin_task_card/bundle.hpp>

#include <memory>

#include <varkel_plugin_task_card/plugin.hpp>

namespace varkel_plugin_task_card::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<TaskCardPluginDescriptor>(), std::make_unique<renderer::TaskCardPlugin>());
}

}  // namespace varkel_plugin_task_card::bundle
