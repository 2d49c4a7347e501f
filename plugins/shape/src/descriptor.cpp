#include <varkel_plugin_shape/descriptor.hpp>

#include <memory>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/inline_text.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_shape {

using varkel_plugin_shape_element::components::Geometry;

bool ShapePluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const {
  return world.get<Geometry>(entity) != nullptr;
}

std::vector<std::string> ShapePluginDescriptor::get_capabilities(varkel_core::world::VoskWorld& world,
                                                                 varkel_core::entity::EntityId entity) const {
  if (world.get<Geometry>(entity) == nullptr) return {};
  if (const auto* type = world.get<varkel_core::components::EntityType>(entity); type == nullptr || type->kind != "shape") {
    return {};
  }
  std::vector<std::string> capabilities{"shape"};
  if (world.get<varkel_core::components::SuppressInlineText>(entity) == nullptr &&
      world.get<varkel_plugin_text::components::TextBoxContent>(entity) != nullptr) {
    capabilities.emplace_back("text");
  }
  return capabilities;
}

void ShapePluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<inline_text::ShapeInlineTextSuppressorFactory>());
  components.register_factory(std::make_unique<factory::ShapeFactory>());
}

}  // namespace varkel_plugin_shape
