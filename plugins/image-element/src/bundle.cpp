#include <varkel_plugin_image_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_image_element/descriptor.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_plugin_image_element/tool.hpp>

namespace varkel_plugin_image_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set) {
  registry.register_bundle(std::make_unique<ImageElementPluginDescriptor>(),
                           std::make_unique<renderer::ImagePlugin>(registry.clock()));
  if (set == varkel_editor::plugin_bundle::BundleSet::Manifest) {
    registry.register_tool(std::make_unique<tool::ImageTool>());
  }
}

}  // namespace varkel_plugin_image_element::bundle
