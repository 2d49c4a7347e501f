/*
 * Registers the shape element with the renderer: the descriptor that registers its components and
 * the plugin that draws it go in together, owned by the registry, whichever set is asked for.
 */
#include <varkel_plugin_shape_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_shape_element/descriptor.hpp>
#include <varkel_plugin_shape_element/renderer.hpp>

namespace varkel_plugin_shape_element::bundle {

void register_into(varkel_renderer::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_renderer::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<ShapeElementPluginDescriptor>(),
                           std::make_unique<renderer::ShapeElementPlugin>());
}

}  // namespace varkel_plugin_shape_element::bundle
