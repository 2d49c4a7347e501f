#pragma once
// The connector kind's entry into a board: its descriptor (the "line", "line.label" and
// "line.binding" records) and the line system, in both sets, and the line tool in the
// manifest's set only. It draws nothing itself: the line-element kind draws connectors.
#include <string_view>

#include <varkel_plugin_line/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_line::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_line::bundle
