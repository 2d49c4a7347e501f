#pragma once
// Every board runs the vote badges, whatever its plugins manifest names.
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_plugin_voting::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry);

}  // namespace varkel_plugin_voting::bundle
