/*
 * Hooks the shape element into a plugin bundle registry: descriptor and render plugin go in as a
 * pair, and an entity counts as a "shape" when it holds a Geometry.
 */
#include <varkel_plugin_shape_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_shape_element/descriptor.hpp>
#include <varkel_plugin_shape_element/render_plugin.hpp>

namespace varkel_plugin_shape_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<ShapeElementPluginDescriptor>(),
                           std::make_unique<renderer::ShapeElementPlugin>());
  // The search covers only plugins registered by now, so it must follow register_bundle.
  renderer::connect_outlines(registry.render_plugins);
  registry.registrar.components.register_element_kind(
      "shape", [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        return world.get<components::Geometry>(entity) != nullptr;
      });
}

}  // namespace varkel_plugin_shape_element::bundle
