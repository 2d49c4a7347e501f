#pragma once
// The record "animation": read into the element's components and written back with only the
// settings that differ from their defaults; the placement travels in the "transform" record.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_animation/components.hpp>

namespace varkel_plugin_animation::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class AnimationFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kAnimationType; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 10; }
  // Fails "Missing 'filePath' field" before anything is inserted; an element that already has
  // a Transform or a BoundingBox keeps it.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Keeps EntityType.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // A new record never moves, turns or rescales an element already placed.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kAnimationType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kAnimationType};
  }
};

}  // namespace varkel_plugin_animation::factory
