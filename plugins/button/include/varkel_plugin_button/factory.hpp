#pragma once
// The "button" record: a rounded rectangle with a soft shadow, an optional icon and label in
// one centred row, and a hover colour, read into the shape primitives and two children and
// written back from them.
#include <optional>
#include <string>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_button/components.hpp>

namespace varkel_plugin_button::factory {

using components::Color;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A colour text: leading "#"s, then hexadecimal digits read by their count (eight are red,
// green, blue and alpha; fewer are 0xRRGGBB, opaque). Anything else, the default.
[[nodiscard]] Color parse_color(const Json* value, const Color& fallback);
// The label's colour: the red, green and blue of a colour text, always opaque; (0.2, 0.2,
// 0.2) when it does not read.
[[nodiscard]] Color parse_text_color(const Json* value);
// "#RRGGBB", and "AA" when alpha is below 1, as parse_color reads it back: channels
// clamped, rounded half away from zero.
[[nodiscard]] std::string color_text(const Color& color);

class ButtonFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kButtonType; }
  // The rectangle, fill, shadow, box and z first, then the icon and label children.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Children despawned; the entity keeps its EntityType. Never fails.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // Rebuilt from the record; a button already placed keeps its scale and rotation, and its
  // position unless the record carries "x" or "y".
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // None unless the entity has a ButtonMarker, Transform, Geometry, Fill and ButtonConfig.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // on_external_update keeps the default, nothing: the reader has already rebuilt the
  // children of a record from another user.
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return "button"; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kButtonType};
  }
};

}  // namespace varkel_plugin_button::factory
