/*
 * Tells the editor which entities are video cards, which of their settings can be read, and which
 * factory and bounds providers serve them. The VideoSource component is the mark of a card:
 * ownership and options both look it up on the entity.
 */
#include <varkel_plugin_video_element/descriptor.hpp>

#include <memory>

#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_video_element/factory.hpp>

namespace varkel_plugin_video_element {

bool VideoElementPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<components::VideoSource>(entity) != nullptr;
}

std::optional<varkel_base::json::Json> VideoElementPluginDescriptor::get_options(VoskWorld& world,
                                                                                 EntityId entity) const {
  const auto* source = world.get<components::VideoSource>(entity);
  // An entity without a VideoSource gives no options at all, as opposed to a set of empty ones.
  if (source == nullptr) return std::nullopt;
  return varkel_base::json::Json{{"url", source->url},
                                 {"object_key", source->object_key},
                                 {"filename", source->filename},
                                 {"duration", varkel_base::json::from_f32(source->duration)}};
}

void VideoElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::VideoSourceFactory>());
}

void VideoElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Function statics are built on the first call, so later registries share the same two
  // providers.
  static const auto card = std::make_shared<const VideoBoundsProvider>();
  static const auto hit = std::make_shared<const VideoHitBoundsProvider>();
  bounds.register_for_component<components::VideoSource>(card);
  bounds.register_for_component<components::VideoHitTarget>(hit);
}

}  // namespace varkel_plugin_video_element
