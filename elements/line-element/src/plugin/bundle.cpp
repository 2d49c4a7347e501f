/*
 * Adds the line element to the editor's plugin registry. The descriptor and the plugin go in as a
 * pair, the shape outlines are then connected over the registry's render plugins, and the "line"
 * kind gets a test that looks at an entity's components.
 */
#include <varkel_plugin_line_element/bundle.hpp>

#include <memory>

#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/render_plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_shape_element/render_plugin.hpp>

namespace varkel_plugin_line_element::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<plugin::LineElementPluginDescriptor>(),
                           std::make_unique<plugin::LineElementPlugin>());
  // Comes after register_bundle, so that the line plugin has been registered by the time the
  // outlines are connected.
  varkel_plugin_shape_element::renderer::connect_outlines(registry.render_plugins);
  // A line that also carries a shape's geometry is listed as the shape.
  registry.registrar.components.register_element_kind(
      "line", [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        return (world.get<components::LineGeometry>(entity) || world.get<components::PolylineGeometry>(entity)) &&
               world.get<varkel_plugin_shape_element::components::Geometry>(entity) == nullptr;
      });
}

}  // namespace varkel_plugin_line_element::bundle
