/*
 * Tells the board what an audio card is by one test, whether the entity has an AudioSource:
 * ownership and options both rest on it. Registration supplies the record's factory and ties one
 * bounds provider to the cards and another to their clickable children.
 */
#include <varkel_plugin_audio_element/descriptor.hpp>

#include <memory>

#include <varkel_base/json.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_audio_element/factory.hpp>

namespace varkel_plugin_audio_element {

// One factor for both axes keeps the card's proportions: a corner drag proposing (1.5, 1.2) yields
// (1.2, 1.2), and a right-edge drag with the same proposal (1.5, 1.5).
varkel_core::Vec2 AudioBoundsProvider::resize_scale(varkel_core::Vec2 proposed, ResizeAxis axis) const {
  float s = proposed.y;
  if (axis == ResizeAxis::Both) {
    s = proposed.y < proposed.x ? proposed.y : proposed.x;
  } else if (axis == ResizeAxis::Width) {
    s = proposed.x;
  }
  return {s, s};
}

bool AudioElementPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<components::AudioSource>(entity) != nullptr;
}

std::optional<varkel_base::json::Json> AudioElementPluginDescriptor::get_options(VoskWorld& world,
                                                                                 EntityId entity) const {
  const auto* source = world.get<components::AudioSource>(entity);
  if (source == nullptr) return std::nullopt;
  return varkel_base::json::Json{{"url", source->url},
                                 {"object_key", source->object_key},
                                 {"filename", source->filename},
                                 {"duration", varkel_base::json::from_f32(source->duration)}};
}

void AudioElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::AudioSourceFactory>());
}

void AudioElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  // Created on the first call and kept for the program's life, so repeated registrations share the
  // same two providers.
  static const auto card = std::make_shared<const AudioBoundsProvider>();
  static const auto hit = std::make_shared<const AudioHitBoundsProvider>();
  bounds.register_for_component<components::AudioSource>(card);
  bounds.register_for_component<components::AudioHitTarget>(hit);
}

}  // namespace varkel_plugin_audio_element
