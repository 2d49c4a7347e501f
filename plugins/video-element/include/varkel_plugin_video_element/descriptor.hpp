#pragma once
// How the video kind presents itself to the board's registrar: its record factory, its
// options, the card's bounds and those of hit targets.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_image_element/hit_target_bounds.hpp>
#include <varkel_plugin_video_element/components.hpp>

namespace varkel_plugin_video_element {

using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The card resizes from its corners only, freely in both axes; a transform gesture also
// records the card's record, so that undoing it restores the card.
class VideoBoundsProvider final : public BoundsProvider {
 public:
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const override {
    return ComponentTypes{std::string(components::kVideoSourceType)};
  }
};

// A clickable part of a card.
using VideoHitBoundsProvider = varkel_plugin_image_element::hit_target_bounds::HitTargetBoundsProvider;

class VideoElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "video-element"; }
  [[nodiscard]] bool owns_entity(VoskWorld& world, EntityId entity) const override;
  // {"url", "object_key", "filename", "duration"}; the poster is no option.
  [[nodiscard]] std::optional<varkel_base::json::Json> get_options(VoskWorld& world, EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_video_element
