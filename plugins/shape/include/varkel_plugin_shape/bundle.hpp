#pragma once
// The shape kind's entry into a board: its descriptor (which registers the "shape" and
// "disable-shape-text" records and the shapes' bounds), the stroke system that keeps outlines
// in step, and the shape tool, in both sets. It does not draw by itself: the shape-element
// and line-element kinds draw the primitives a shape is made of.
#include <string_view>

#include <varkel_plugin_shape/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_shape::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_shape::bundle
