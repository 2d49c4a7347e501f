/*
 * Hooks image elements into a plugin registry: the descriptor and the renderer are registered as
 * one bundle, the "image" upload kind is declared for every set, and the placing tool is added
 * only when the set is Manifest.
 */
#include <varkel_plugin_image_element/bundle.hpp>

#include <memory>

#include <varkel_core/upload_handling.hpp>
#include <varkel_plugin_image_element/descriptor.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_plugin_image_element/tool.hpp>

namespace varkel_plugin_image_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set) {
  registry.register_bundle(std::make_unique<ImageElementPluginDescriptor>(),
                           std::make_unique<renderer::ImagePlugin>(registry.clock()));
  registry.registrar.plugins.uploads().upload_as(
      "image", {"Выберите изображение", "Изображения", {"png", "jpg", "jpeg", "gif"}, "images", "image",
                {{"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}}, "image/png",
                "Изображение слишком большое — превышен лимит размера"});
  // Any other set still has the descriptor, the renderer and the upload kind, just no tool to
  // place images with.
  if (set == varkel_editor::plugin_bundle::BundleSet::Manifest) {
    registry.register_tool(std::make_unique<tool::ImageTool>());
  }
}

}  // namespace varkel_plugin_image_element::bundle
