/*
 * Hooks the audio card into the editor: one call hands the registry the descriptor with its render
 * plugin, an upload entry for audio files and the placing tool, the same for either bundle set.
 */
#include <varkel_plugin_audio_element/bundle.hpp>

#include <memory>

#include <varkel_core/upload_handling.hpp>
#include <varkel_plugin_audio_element/descriptor.hpp>
#include <varkel_plugin_audio_element/render_plugin.hpp>
#include <varkel_plugin_audio_element/tool.hpp>

namespace varkel_plugin_audio_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  // The registry takes ownership of both objects; they belong together through the id
  // "audio-element", which both return and which must stay equal.
  registry.register_bundle(std::make_unique<AudioElementPluginDescriptor>(), std::make_unique<renderer::AudioPlugin>());
  registry.registrar.plugins.uploads().upload_as(
      "audio", {"Выберите аудио", "Аудио", {"mp3", "wav", "ogg", "m4a", "aac"}, "audio", "audio",
                {{"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"m4a", "audio/mp4"}}, "audio/mpeg",
                "Аудиофайл слишком большой — превышен лимит размера"});
  // Both sets carry the tool: an upload places its card whichever set the board opened with.
  registry.register_tool(std::make_unique<tool::AudioTool>());
}

}  // namespace varkel_plugin_audio_element::bundle
