#pragma once
// How the image kind presents itself to the board's registrar: its record factory, its
// options, and the bounds of every entity with an image.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_image_element/components.hpp>

namespace varkel_plugin_image_element {

using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::TransformGesture;

// Box, hit test and resize are the defaults; a transform gesture also records the image's
// record, so that undoing a resize restores its size.
class ImageBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(
      TransformGesture /*gesture*/) const override {
    return ComponentTypes{std::string(components::kImageSourceType)};
  }
};

class ImageElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "image-element"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  // {"url", "object_key", "filename"}: the stored URL, not the one the board resolves.
  [[nodiscard]] std::optional<varkel_base::json::Json> get_options(varkel_core::world::VoskWorld& world,
                                                                   varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
};

}  // namespace varkel_plugin_image_element
