#pragma once
// The task card's entry into a board: its descriptor with the render plugin that builds the
// cards' pictures.
#include <string_view>

#include <varkel_plugin_task_card/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_task_card::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_task_card::bundle
