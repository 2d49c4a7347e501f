#pragma once
// The "iframe.source" record: the embed's addresses, texts, kind and size, and the placement
// a new card takes. A record without a usable "url" is refused.
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_iframe_element/components.hpp>

namespace varkel_plugin_iframe_element::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class IframeSourceFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kIframeSourceType; }
  // A new card is placed by the record; a standing one keeps its placement.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // A later record (another user's, an undo): it also places a standing card when it carries
  // "x", "y" or "position", and keeps the card's stacking when it has no "zIndex".
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // EntityType stays.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kEntityKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kIframeSourceType};
  }
};

}  // namespace varkel_plugin_iframe_element::factory
