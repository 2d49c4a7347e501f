#include <varkel_plugin_flip_card/bundle.hpp>

#include <memory>

#include <varkel_plugin_flip_card/render_plugin.hpp>
#include <varkel_plugin_flip_card/tool.hpp>

namespace varkel_plugin_flip_card::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<FlipCardPluginDescriptor>(registry.clock()),
                           std::make_unique<renderer::FlipCardPlugin>());
  // In both sets: a board opened without its manifest places cards as well.
  registry.register_tool(std::make_unique<tool::FlipCardTool>());
}

}  // namespace varkel_plugin_flip_card::bundle
