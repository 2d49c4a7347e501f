#pragma once
// Links on elements as a board takes them: the "link" record with its descriptor, and the
// render plugin that draws each linked element's badge. No tool: links are written by the
// desktop's link command.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_link::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "link";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_link::bundle
