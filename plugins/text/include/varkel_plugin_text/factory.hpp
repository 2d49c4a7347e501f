#pragma once
// The "text.content" record: reading it into a text box (with its placement, z, kind and
// bounds when the entity lacks them), replacing a box while keeping its editing state,
// writing it back, offsetting pasted copies, and answering remote updates.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/reading_factory.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_text::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A record read: the box, and what the entity gets when it lacks it.
struct TextBoxRead {
  components::TextBoxContent box;
  float record_width = 0.0f;
  float height = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  std::int32_t z = 0;
};

class TextBoxContentFactory final : public varkel_core::component_registry::ReadingFactory<TextBoxRead> {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kTextContentType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::CrdtText; }
  // Always refused: a text box goes with its entity.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // The record read anew; the editing state carried over. Shapes and children that move
  // with their parent keep their placement, bounds and z.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // A shape's text travels in the shape's record.
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override;
  void apply_paste_offset(Json& record, float dx, float dy) const override;
  [[nodiscard]] bool should_apply_paste_offset(const Json&, std::span<const Json>) const override { return true; }
  // A changed text or style drops the old layout and its children.
  void on_external_update(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return "text"; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kTextContentType};
  }

 protected:
  [[nodiscard]] std::expected<TextBoxRead, varkel_core::component_registry::ComponentError> read(
      const Json& record) const override;
  [[nodiscard]] ComponentResult store(VoskWorld& world, EntityId entity, TextBoxRead&& read) const override;
};

}  // namespace varkel_plugin_text::factory
