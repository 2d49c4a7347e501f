#pragma once
// The text kind's entry into a board: its descriptor with the text plugin on the board's
// clock, and on boards opened with their manifest the text tool.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_text::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "text";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_text::bundle
