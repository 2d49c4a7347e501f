#pragma once
// The pen tool's entry into a board: the tool alone (the strokes it draws are the
// "pen-element" kind's).
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_pen::bundle {

// The bundle's name in the plugins manifest.
inline constexpr std::string_view kName = "pen";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_pen::bundle
