#pragma once
// The "task-card" record: read into the TaskCard with the card's place, box, z and markers,
// and written back with the title as its title box shows it.
#include <optional>
#include <string>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_task_card/components.hpp>

namespace varkel_plugin_task_card::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The card a record describes; wrong types fall back to each key's default.
[[nodiscard]] components::TaskCard read_task_card(const Json& record);
// The height of a card without a title: one font size of title, its padding, the card
// padding and the rows the card has.
[[nodiscard]] float untitled_natural_height(const components::TaskCard& card);

class TaskCardFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kTaskCardType; }
  // ["height"] when "title" differs, so that a title edit carries the card's height along.
  [[nodiscard]] std::vector<std::string> canonical_coupled_fields(const Json& before, const Json& after) const override;
  // A new card is placed by the record; a standing one keeps its Transform.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // The TaskCard, Transform, BoundingBox, ZIndex and ElementMarker; never fails.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // As add_to_entity, but a record that carries "x", "y" or "position" (another user's move, an
  // undone move) places a standing card with its position, rotation and scale.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // None without a TaskCard or a Transform.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kTaskCardType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kTaskCardType};
  }
};

}  // namespace varkel_plugin_task_card::factory
