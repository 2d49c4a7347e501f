#pragma once
// The eraser's entry into a board: the tool alone (it erases the ink kinds' strokes).
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_eraser::bundle {

// The bundle's name in the plugins manifest.
inline constexpr std::string_view kName = "eraser";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_eraser::bundle
