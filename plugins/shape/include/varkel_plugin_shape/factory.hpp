#pragma once
// The "shape" record: one flat object (kind and size, fill, stroke, placement, z, inline
// text) read into the primitives the board draws (a Geometry, a Fill, the border as a
// closed polyline, the cylinder's rings, a centred text box) and folded back from them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;

// The name a record is written with; the reader also takes the older spellings.
[[nodiscard]] std::string_view shape_kind_name(ShapeKind kind);
[[nodiscard]] std::optional<ShapeKind> shape_kind_from_name(std::string_view name);

// "#RRGGBB", channels clamped, rounded half away from zero; "AA" after them only below
// full opacity.
[[nodiscard]] std::string shape_color_to_hex(const ShapeColor& color);
// "size" [w, h] (an empty array, a missing or non-number entry keeps its default), else
// "width" and "height".
[[nodiscard]] std::pair<float, float> parse_size_or_wh(const Json& record, float default_width, float default_height);
// JSON null, or "none" in any case.
[[nodiscard]] bool is_null_or_none(const Json& value);
// The shared colour reader (absent: opaque black), its message as the error.
[[nodiscard]] std::expected<ShapeColor, ComponentError> parse_rgba(const Json* value);
// "dashed", "dotted", "wavy"; anything else solid.
[[nodiscard]] LineElementPattern parse_pattern(const Json* value);
// "solid", "dashed", "dotted" or "wavy".
[[nodiscard]] std::string_view pattern_name(LineElementPattern pattern);

class ShapeFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kShapeType; }
  // After "transform" (1) and "disable-shape-text" (2).
  [[nodiscard]] std::int16_t spawn_priority() const override { return 4; }
  // Builds or rebuilds the shape from the record. What the record no longer has (fill,
  // stroke) goes, so that every replica of one record shows the same shape.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Everything the record made but the entity's kind and markers.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // The reader again, and a record that carries a placement ("position", "x" or "y") also
  // places a shape that stands on the board: the "shape" record is where a shape's placement is
  // stored and sent, so another user's move and an undone move arrive this way.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // A sticker carries a Geometry of its own reader: it is not a shape.
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override;
  // Rings rebuilt from the applied record, the text laid out again when it changed.
  void on_external_update(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return "shape"; }
  // A shape in an auto-layout container carries its place there with it.
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kShapeType, "layout-item"};
  }
};

}  // namespace varkel_plugin_shape::factory
