#pragma once
// The text-element kind's entry into a board: the run record and its bounds with the text
// render plugin, in both bundle sets.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_text_element::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "text-element";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_text_element::bundle
