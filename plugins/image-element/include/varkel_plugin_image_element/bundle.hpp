#pragma once
// The image kind's entry into a board: its descriptor (the "image.source" record and the
// bounds of images) with the image render plugin, and the image tool, which the fallback
// set leaves out.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_image_element::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "image-element";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_image_element::bundle
