/*
 * Plugs stickers into the editor: hands the registry a descriptor with its plugin, two tools, a
 * world system and the click answers. Descriptor and plugin both take the registry's clock, and
 * ownership of the objects built here passes on with each call.
 */
#include <varkel_plugin_sticker/bundle.hpp>

#include <memory>

#include <varkel_plugin_sticker/answers.hpp>
#include <varkel_plugin_sticker/render_plugin.hpp>
#include <varkel_plugin_sticker/reaction_system.hpp>
#include <varkel_plugin_sticker/tool.hpp>

namespace varkel_plugin_sticker::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<StickerPluginDescriptor>(registry.clock()),
                           std::make_unique<plugin::StickerPlugin>(registry.clock()));
  // One tool class serves both tools; the constant passed in tells them apart.
  registry.register_tool(std::make_unique<tool::StickerTool>(tool::kStickerTool));
  registry.register_tool(std::make_unique<tool::StickerTool>(tool::kStickerStackTool));
  registry.registrar.world_systems.push_back(std::make_unique<reaction::StickerReactionSystem>());
  answers::register_into(registry.click_answers);
}

}  // namespace varkel_plugin_sticker::bundle
