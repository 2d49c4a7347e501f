#pragma once
// The "disable-shape-text" record: the marker that switches a shape's inline text off. The
// "shape" reader then builds no text box and its writer stores no text; a box the shape
// already has stays until the record that made it is read again without the marker.
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_shape/components.hpp>

namespace varkel_plugin_shape::inline_text {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class ShapeInlineTextSuppressorFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kDisableShapeTextType; }
  // Before "shape" (4): a spawn with both records never builds the text box.
  [[nodiscard]] std::int16_t spawn_priority() const override { return 2; }
  // Fails only for a missing entity; the record's content is not read.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Succeeds also without the marker or the entity.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
};

}  // namespace varkel_plugin_shape::inline_text
