#pragma once
// The auto-layout kind's entry into a board: its descriptor (the "layout" and "layout-item"
// records), the layout system and, in the manifest set only, the layout tool. Containers are
// drawn by the shape kind.
#include <string_view>

#include <varkel_plugin_layout/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_layout::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_layout::bundle
