/*
 * Hands the editor's registry the animation descriptor paired with its render plugin, then the
 * animation tool; the bundle set passed in is ignored.
 */
#include <varkel_plugin_animation/bundle.hpp>

#include <memory>

#include <varkel_plugin_animation/descriptor.hpp>
#include <varkel_plugin_animation/render_plugin.hpp>
#include <varkel_plugin_animation/tool.hpp>

namespace varkel_plugin_animation::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  // The plugin keeps a pointer to this clock, so the clock has to outlive it.
  registry.register_bundle(std::make_unique<AnimationPluginDescriptor>(), std::make_unique<plugin::AnimationPlugin>(registry.clock()));
  registry.register_tool(std::make_unique<tool::AnimationTool>());
}

}  // namespace varkel_plugin_animation::bundle
