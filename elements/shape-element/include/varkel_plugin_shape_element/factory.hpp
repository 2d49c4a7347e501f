#pragma once
// The four shape-element records. Geometry, stroke and shadow are inputs only: the element
// that owns them keeps the values in its own record and re-creates them; only the fill is
// written back.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/reading_factory.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_utils/color.hpp>

namespace varkel_plugin_shape_element::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A "shape" name no kind answers to.
struct UnknownShape {
  std::string name;
  friend bool operator==(const UnknownShape&, const UnknownShape&) = default;
};

// Why a record cannot be read: its shape, or one of its colours.
using RecordError = std::variant<UnknownShape, varkel_utils::ColorError>;

// "Unknown shape type: <name>", or the colour parser's message.
[[nodiscard]] std::string message(const RecordError& error);

// An absent value is opaque white; anything present goes to the shared colour parser.
[[nodiscard]] std::expected<components::ShapeColor, RecordError> parse_color(const Json* value);

// "#RRGGBB" in upper case, or "#RRGGBBAA" when the alpha is below 1.
[[nodiscard]] std::string write_color(const components::ShapeColor& color);

// The fill record of a fill: "color" for a solid fill; "gradientType", "colorStart",
// "colorEnd", "angle" and the start alpha as an integer percent "opacity" for a gradient.
[[nodiscard]] Json fill_record(const components::Fill& fill);

// Reads "shape" and the size keys of its kind.
[[nodiscard]] std::expected<components::Geometry, RecordError> read_geometry(const Json& record);
[[nodiscard]] std::expected<components::Fill, RecordError> read_fill(const Json& record);
[[nodiscard]] std::expected<components::Stroke, RecordError> read_stroke(const Json& record);
[[nodiscard]] std::expected<components::Shadow, RecordError> read_shadow(const Json& record);

// A geometry record read: the geometry and its z index.
struct GeometryRead {
  components::Geometry geometry;
  std::int32_t z = 1;
};

// Adds Geometry, its BoundingBox, ClipChildren and the z index ("zIndex", else "z"; layer 1).
class GeometryFactory final : public varkel_core::component_registry::ReadingFactory<GeometryRead> {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kGeometryType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 5; }
  // Removes Geometry and BoundingBox; succeeds when they are absent.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;

 protected:
  [[nodiscard]] std::expected<GeometryRead, ComponentError> read(const Json& record) const override;
  [[nodiscard]] ComponentResult store(VoskWorld& world, EntityId entity, GeometryRead&& read) const override;
};

class FillFactory final : public varkel_core::component_registry::ReadingFactory<components::Fill> {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kFillType; }
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
 protected:
  [[nodiscard]] std::expected<components::Fill, ComponentError> read(const Json& record) const override;
  [[nodiscard]] ComponentResult store(VoskWorld& world, EntityId entity, components::Fill&& value) const override;
};

class StrokeFactory final : public varkel_core::component_registry::ReadingFactory<components::Stroke> {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kStrokeType; }
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
 protected:
  [[nodiscard]] std::expected<components::Stroke, ComponentError> read(const Json& record) const override;
  [[nodiscard]] ComponentResult store(VoskWorld& world, EntityId entity, components::Stroke&& value) const override;
};

class ShadowFactory final : public varkel_core::component_registry::ReadingFactory<components::Shadow> {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kShadowType; }
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
 protected:
  [[nodiscard]] std::expected<components::Shadow, ComponentError> read(const Json& record) const override;
  [[nodiscard]] ComponentResult store(VoskWorld& world, EntityId entity, components::Shadow&& value) const override;
};

}  // namespace varkel_plugin_shape_element::factory
