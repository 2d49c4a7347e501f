#pragma once
// The file cards' entry into a board: the descriptor (the "file" record and the cards'
// bounds), the file system that keeps the cards' children, and the file tool.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_file::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "file";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_file::bundle
