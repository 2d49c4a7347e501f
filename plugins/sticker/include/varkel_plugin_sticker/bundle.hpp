#pragma once
// The sticky note's entry into a board: its descriptor (which registers the "sticker" record
// and the notes' bounds) with the sticker plugin, and the sticker tool twice, as "sticker" and
// as "sticker-stack".
#include <string_view>

#include <varkel_plugin_sticker/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_sticker::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_sticker::bundle
