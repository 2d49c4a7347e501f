#pragma once
// The four shape-element records. Geometry, stroke and shadow are inputs only: the element
// that owns them keeps the values in its own record and re-creates them; only the fill is
// written back.
#include <expected>
#include <string>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape_element::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// An absent value is opaque white; anything present goes to the shared colour parser, whose
// message is the error.
[[nodiscard]] std::expected<components::ShapeColor, std::string> parse_color(const Json* value);

// "#RRGGBB" in upper case, or "#RRGGBBAA" when the alpha is below 1.
[[nodiscard]] std::string write_color(const components::ShapeColor& color);

// The fill record of a fill: "color" for a solid fill; "gradientType", "colorStart",
// "colorEnd", "angle" and the start alpha as an integer percent "opacity" for a gradient.
[[nodiscard]] Json fill_record(const components::Fill& fill);

// Reads "shape" and the size keys of its kind; gives the error text of an unreadable shape.
[[nodiscard]] std::expected<components::Geometry, std::string> read_geometry(const Json& record);
[[nodiscard]] std::expected<components::Fill, std::string> read_fill(const Json& record);
[[nodiscard]] std::expected<components::Stroke, std::string> read_stroke(const Json& record);
[[nodiscard]] std::expected<components::Shadow, std::string> read_shadow(const Json& record);

// Adds Geometry, its BoundingBox, ClipChildren and the z index ("zIndex", else "z"; layer 1).
class GeometryFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kGeometryType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 5; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Removes Geometry and BoundingBox; succeeds when they are absent.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
};

class FillFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kFillType; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
};

class StrokeFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kStrokeType; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
};

class ShadowFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kShadowType; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
};

}  // namespace varkel_plugin_shape_element::factory
