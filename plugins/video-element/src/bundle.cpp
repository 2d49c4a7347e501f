/*
 * Adds the video element to the plugin registry: the descriptor with its render plugin, the upload
 * kind for video files, and the tool that places a card.
 */
#include <varkel_plugin_video_element/bundle.hpp>

#include <memory>

#include <varkel_core/upload_handling.hpp>
#include <varkel_plugin_video_element/descriptor.hpp>
#include <varkel_plugin_video_element/render_plugin.hpp>
#include <varkel_plugin_video_element/tool.hpp>

namespace varkel_plugin_video_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<VideoElementPluginDescriptor>(), std::make_unique<renderer::VideoPlugin>());
  // The pair list gives webm and mov their own MIME types; mp4 and m4v have no pair there, and
  // video/mp4 stands after the list.
  registry.registrar.plugins.uploads().upload_as(
      "video", {"Выберите видео", "Видео", {"mp4", "mov", "webm", "m4v"}, "video", "video",
                {{"webm", "video/webm"}, {"mov", "video/quicktime"}}, "video/mp4",
                "Видео слишком большое — превышен лимит размера"});
  // Both sets carry the tool: an upload places its card whichever set the board opened with.
  registry.register_tool(std::make_unique<tool::VideoTool>());
}

}  // namespace varkel_plugin_video_element::bundle
