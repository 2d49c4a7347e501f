#pragma once
// The grid's entry into a board: its descriptor (one GridFactory) with its render plugin.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_grid::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "grid";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_grid::bundle
