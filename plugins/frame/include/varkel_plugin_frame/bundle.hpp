#pragma once
// The frame kind's entry into a board: its descriptor (the "frame" record and the frames'
// bounds), the frame system and the frame tool. Frames draw nothing themselves: the
// shape-element, line-element and text kinds draw what a frame is made of.
#include <string_view>

#include <varkel_plugin_frame/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_frame::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_frame::bundle
