#pragma once
// The overlay's entry into a board: its descriptor, which registers nothing, with the render
// plugin that draws the editing chrome.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_overlay::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "overlay";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_overlay::bundle
