/*
 * Registers the overlay with the board: a descriptor that owns no entity, paired with the render
 * plugin that draws the chrome and holds a steady clock.
 */
#include <varkel_plugin_overlay/bundle.hpp>

#include <memory>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_overlay/descriptor.hpp>
#include <varkel_plugin_overlay/render_plugin.hpp>

namespace varkel_plugin_overlay::bundle {

// The set is ignored, so the overlay registers the same way for any set.
void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  // Laser trails fade by wall-clock time.
  registry.register_bundle(std::make_unique<OverlayPluginDescriptor>(),
                           std::make_unique<renderer::OverlayPlugin>(
                               std::make_shared<const varkel_base::clock::SteadyClock>()));
}

}  // namespace varkel_plugin_overlay::bundle
