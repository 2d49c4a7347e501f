/*
 * Appends a new VotingBadgeSystem to the registry's world systems, handing over its ownership
 * through a unique_ptr.
 */
#include <varkel_plugin_voting/bundle.hpp>

#include <memory>

#include <varkel_plugin_voting/system.hpp>

namespace varkel_plugin_voting::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry) {
  registry.registrar.world_systems.push_back(std::make_unique<VotingBadgeSystem>());
}

}  // namespace varkel_plugin_voting::bundle
