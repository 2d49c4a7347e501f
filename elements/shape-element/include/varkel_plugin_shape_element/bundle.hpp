#pragma once
// The shape-element kind's entry into a board: its descriptor (four record factories and the
// bounds provider) with the signed-distance render plugin, in both bundle sets.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_shape_element::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "shape-element";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_shape_element::bundle
