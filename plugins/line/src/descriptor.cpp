/*
 * Connects the line plugin to the core: it tells whether an entity is a connector, registers the
 * factories for line, label and binding records, and passes option reads and updates on to the
 * properties code.
 */
#include <varkel_plugin_line/descriptor.hpp>

#include <memory>

#include <varkel_plugin_line/factory.hpp>
#include <varkel_plugin_line/label_factory.hpp>
#include <varkel_plugin_line/properties.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line {

bool LinePluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world,
                                       varkel_core::entity::EntityId entity) const {
  namespace line_components = varkel_plugin_line_element::components;
  // An entity with shape Geometry is refused even when it also carries a line geometry, so this
  // test has to come before the two line checks.
  if (world.get<varkel_plugin_shape_element::components::Geometry>(entity) != nullptr) return false;
  return world.get<line_components::LineGeometry>(entity) != nullptr ||
         world.get<line_components::PolylineGeometry>(entity) != nullptr;
}

void LinePluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  // Each factory is handed over as a unique_ptr, so the registry side owns it and the descriptor
  // keeps no reference.
  components.register_factory(std::make_unique<factory::LineFactory>());
  components.register_factory(std::make_unique<label_factory::LineLabelFactory>());
  components.register_factory(std::make_unique<varkel_plugin_line_element::binding::LineBindingFactory>());
}

std::optional<varkel_base::json::Json> LinePluginDescriptor::get_options(varkel_core::world::VoskWorld& world,
                                                                        varkel_core::entity::EntityId entity) const {
  return properties::line_options(world, entity);
}

void LinePluginDescriptor::update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                                            const varkel_base::json::Json& update) const {
  properties::apply_line_options(world, entities, update);
}

}  // namespace varkel_plugin_line
