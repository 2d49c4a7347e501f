#pragma once
// The table kind's entry into a board: its descriptor (the three records and the bounds of
// tables and cells), the table tool and the hover controls of a selected table, in both sets. It does not draw by itself: a cell is a
// shape, drawn by the shape-element, line-element and text kinds.
#include <string_view>

#include <varkel_plugin_table/descriptor.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_table::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = kPluginId;

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_table::bundle
