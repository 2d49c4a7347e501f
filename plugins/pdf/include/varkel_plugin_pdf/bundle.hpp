#pragma once
// The PDF page kind's entry into a board: its descriptor (the "pdf.page" record and the
// bounds of pages) with the page render plugin, and the tool that places pages.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_pdf::bundle {

// The bundle's name in the plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "pdf";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_pdf::bundle
