#pragma once
// The line-element kind's entry into a board: its descriptor (three record factories and two
// bounds entries) with the line render plugin. The fallback set leaves it out.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_line_element::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "line-element";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_line_element::bundle
