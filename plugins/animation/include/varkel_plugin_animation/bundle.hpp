#pragma once
// The animation kind's entry into a board: its descriptor with the animation render plugin,
// and the animation tool.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_animation::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "animation";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_animation::bundle
