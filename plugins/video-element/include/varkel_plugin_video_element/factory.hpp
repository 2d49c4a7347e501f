#pragma once
// The video record "video.source": read into the card, its transform, box and z index, and
// written back in snake case whatever case it was read in.
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_video_element/components.hpp>

namespace varkel_plugin_video_element::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class VideoSourceFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kVideoSourceType; }
  // Fails "Missing video url" before anything is inserted. A card that already has a
  // Transform keeps it.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Removes the card's source, transform, box, z index and element marker; its click action
  // and its texts stay.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // As add_to_entity, except that a record carrying "x", "y" or "position" also places a
  // card that stands already: another user's move, or an undone one.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kVideoEntityKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kVideoSourceType};
  }
};

}  // namespace varkel_plugin_video_element::factory
