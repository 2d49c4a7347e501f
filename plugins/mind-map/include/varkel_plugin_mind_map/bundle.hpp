#pragma once
// The mind map's entry into a board: its descriptor (which registers the "mindmap.node"
// record and the nodes' bounds) with its render plugin, and the mind-map tool.
#include <string_view>

#include <varkel_plugin_mind_map/render_plugin.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_mind_map::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = renderer::kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_mind_map::bundle
