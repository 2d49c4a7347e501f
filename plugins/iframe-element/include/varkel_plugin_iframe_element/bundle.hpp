#pragma once
// The web embeds' entry into a board: the descriptor (the "iframe.source" record and the
// cards' bounds) with the plugin that builds each card, then the embed tool.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_iframe_element::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "iframe-element";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_iframe_element::bundle
