#pragma once
// The audio kind's entry into a board: its descriptor (the "audio.source" record and the
// bounds of cards and their hit targets), the player card render plugin and the audio tool.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_audio_element::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "audio-element";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_audio_element::bundle
