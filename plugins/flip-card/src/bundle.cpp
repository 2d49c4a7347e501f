#include <varkel_plugin_flip_card/bundle.hpp>

#include <memory>

#include <varkel_plugin_flip_card/render_plugin.hpp>
#include <varkel_plugin_flip_card/tool.hpp>

namespace varkel_plugin_flip_card::bundle {

namespace {

// A picture stored for the cards it was chosen for, as the selection update that shows it;
// any mode but "cover" is "split".
varkel_base::json::Json picture_update(const varkel_core::upload_handling::StoredPicture& picture) {
  return {{"image",
           {{"url", picture.url},
            {"objectKey", picture.object_key},
            {"filename", picture.filename},
            {"width", picture.width},
            {"height", picture.height},
            {"mode", picture.mode == "cover" ? "cover" : "split"}}}};
}

}  // namespace

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<FlipCardPluginDescriptor>(registry.clock()),
                           std::make_unique<renderer::FlipCardPlugin>());
  // In both sets: a board opened without its manifest places cards as well.
  registry.register_tool(std::make_unique<tool::FlipCardTool>());
  // A card's picture goes where images go; anything but a JPEG is declared PNG.
  registry.registrar.plugins.uploads().upload_as(
      kName, {"Выберите изображение для карточки", "Изображения", {"png", "jpg", "jpeg", "gif"}, "images", "image",
              {{"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}}, "image/png", "Изображение слишком большое — превышен лимит размера"});
  registry.registrar.plugins.uploads().show_pictures_with(kName, picture_update);
}

}  // namespace varkel_plugin_flip_card::bundle
