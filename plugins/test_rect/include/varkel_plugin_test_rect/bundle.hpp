#pragma once
// The test rectangles' entry into a board: the descriptor that registers the "test.rect"
// factory and its bounds provider, with the render plugin that draws each rectangle as a
// solid quad.
#include <string_view>

#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_test_rect::bundle {

// The bundle's name in a plugins manifest, which is also its descriptor's id.
inline constexpr std::string_view kName = "test.rect";

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set);

}  // namespace varkel_plugin_test_rect::bundle
