#pragma once
// How the audio kind presents itself to the board's registrar: its record factory, its
// options, the card's bounds and those of its button and bar.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_audio_element/components.hpp>
#include <varkel_plugin_image_element/hit_target_bounds.hpp>

namespace varkel_plugin_audio_element {

using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The card scales uniformly from its corners; its height then follows its width and title. A
// transform gesture also records the card's record, so that undoing it restores the card.
class AudioBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // Corner: the smaller factor (sx when they do not compare); left or right edge: sx; top or
  // bottom: sy. Both axes get it.
  [[nodiscard]] varkel_core::Vec2 resize_scale(varkel_core::Vec2 proposed, ResizeAxis axis) const override;
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const override {
    return ComponentTypes{std::string(components::kAudioSourceType)};
  }
};

// The play button and the progress bar.
using AudioHitBoundsProvider = varkel_plugin_image_element::hit_target_bounds::HitTargetBoundsProvider;

class AudioElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "audio-element"; }
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // {"url", "object_key", "filename", "duration"}.
  [[nodiscard]] std::optional<varkel_base::json::Json> get_options(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_audio_element
