#pragma once
// The "flip-card" record: read into the FlipCard with the card's place, box, z and markers,
// and written back with the text of the face being typed as its text box shows it. The card's
// text is edited in a child text box; the hooks here carry that text back into the record.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_flip_card/components.hpp>

namespace varkel_plugin_flip_card::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The record of that card value, placed by the card's Transform and ZIndex; none without a
// Transform.
[[nodiscard]] std::optional<Json> card_to_value(const VoskWorld& world, EntityId card,
                                                const components::FlipCard& value);
[[nodiscard]] Json face_to_value(const components::FlipCardFace& face);
[[nodiscard]] Json image_to_value(const components::FlipCardImage& image);
// The face of a record's face value; an absent value reads the plain-text fallback instead.
[[nodiscard]] components::FlipCardFace parse_face(const Json* value, const Json* fallback,
                                                  components::FlipCardFace face);
// A picture of an image value: none unless an object whose "url" is not blank.
[[nodiscard]] std::optional<components::FlipCardImage> parse_image(const Json& value);
// One paragraph per line, as the block writer writes them.
[[nodiscard]] Json plain_blocks(std::string_view text);
// The card a record describes, without any text being typed; wrong types give defaults.
[[nodiscard]] components::FlipCard read_flip_card(const Json& record);

class FlipCardFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kFlipCardType; }
  // A new card is placed by the record; a standing one keeps its Transform. The text of a face
  // being typed stays whatever the record says.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // The children with their own children, then the card's components but SkipTextScaleBake.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // As add_to_entity, but a record that carries "x", "y" or "position" (another user's move, an
  // undone move) places a standing card with its position and rotation.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // None without a FlipCard or a Transform.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // A committed edit of the text child is copied into the card.
  void on_linked_child_update(VoskWorld& world, EntityId parent, EntityId child) const override;
  [[nodiscard]] std::optional<EntityId> linked_parent_for_child(VoskWorld& world, EntityId child) const override;
  // The card's record as last committed, and as it is once the text child's text is copied in.
  [[nodiscard]] std::optional<std::pair<Json, Json>> linked_child_commit_values(VoskWorld& world, EntityId parent,
                                                                                 EntityId child) const override;
  [[nodiscard]] std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kFlipCardType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kFlipCardType};
  }
};

}  // namespace varkel_plugin_flip_card::factory
