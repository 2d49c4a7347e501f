/*
 * Connects image elements to the core registries. The ImageSource component is what makes an
 * entity an image, so ownership, options and bounds are all keyed on it, and the factory
 * registered here is what builds it from records.
 */
#include <varkel_plugin_image_element/descriptor.hpp>

#include <memory>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_image_element/factory.hpp>

namespace varkel_plugin_image_element {

bool ImageElementPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world,
                                               varkel_core::entity::EntityId entity) const {
  return world.get<components::ImageSource>(entity) != nullptr;
}

std::optional<varkel_base::json::Json> ImageElementPluginDescriptor::get_options(
    varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const {
  const auto* source = world.get<components::ImageSource>(entity);
  if (source == nullptr) return std::nullopt;
  // Only where the picture comes from is reported; its width and height are not among the options.
  return varkel_base::json::Json{{"url", source->url}, {"object_key", source->object_key}, {"filename", source->filename}};
}

void ImageElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::ImageSourceFactory>());
}

void ImageElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Made on the first call and shared by every registry passed in later, which is why it is held
  // as const.
  static const auto provider = std::make_shared<const ImageBoundsProvider>();
  bounds.register_for_component<components::ImageSource>(provider);
}

}  // namespace varkel_plugin_image_element
