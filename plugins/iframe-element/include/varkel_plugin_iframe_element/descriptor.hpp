#pragma once
// How embed cards present themselves to the board: the "iframe.source" record, the card's
// bounds (hit through its rotation, resized keeping its proportions), its options and the
// preview pictures the session sets on selected cards.
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/plugin_registry.hpp>

namespace varkel_plugin_iframe_element {

namespace bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::TransformGesture;

class IframeBoundsProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // The point turned back by the card's rotation about its centre, in the scaled box.
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  [[nodiscard]] bool aspect_locked_resize(const varkel_core::world::VoskWorld& /*world*/,
                                          varkel_core::entity::EntityId /*entity*/) const override {
    return true;
  }
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
};

}  // namespace bounds

class IframeElementPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  [[nodiscard]] std::string_view id() const override { return "iframe-element"; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world,
                                 varkel_core::entity::EntityId entity) const override;
  // {"url", "embed_url", "kind", "title", "provider"}.
  [[nodiscard]] std::optional<varkel_base::json::Json> get_options(varkel_core::world::VoskWorld& world,
                                                                   varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // "preview_url" and "preview_object_key", each when it is a string (an empty one clears).
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_base::json::Json& update) const override;
};

}  // namespace varkel_plugin_iframe_element
