#pragma once
// The factories of the three line records. An entity carries at most one of LineGeometry
// and PolylineGeometry: reading either removes the other. Beside the line they keep its
// BoundingBox (the curve bounds), a Transform (identity only when none exists), the ZIndex
// (layer 1) and the EntityType "line".
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/reading_factory.hpp>
#include <varkel_plugin_line_element/components.hpp>

namespace varkel_plugin_line_element::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::PasteIdMap;
using varkel_core::component_registry::YrsComponentMode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A pasted entity that carries its own "transform" record is placed by it, not offset.
[[nodiscard]] bool offset_unless_transform(std::span<const Json> entity_records);

// How a record is read: as the line geometry alone, or as the element of a kind built on it
// (the connector), whose entity also carries ElementMarker and SerializeTransform. A new
// entity takes all of them in one insert: each separate insert moves it to another archetype.
enum class ReadAs : std::uint8_t { Geometry, Element };

// A line record read. A record that cannot be read is refused only when it is added: a
// line whose connector rebuilds its geometry ignores its record.
struct LineRead {
  std::expected<components::LineGeometry, varkel_core::component_registry::ComponentError> line;
  varkel_core::components::BoundingBox box;
  std::int32_t z = 0;
};

class LineGeometryFactory final : public varkel_core::component_registry::ReadingFactory<LineRead> {
 public:
  explicit LineGeometryFactory(ReadAs read_as = ReadAs::Geometry) : read_as_(read_as) {}
  [[nodiscard]] std::string_view component_type() const override { return components::kLineGeometryType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 100; }
  // Removes LineGeometry and BoundingBox. The Transform stays: a set (a remote edit, an
  // undo) must not move the line back to the origin.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  // Single precision: "startX", "endX", "ctrl1X", "ctrl2X" by dx, the Y keys by dy.
  void apply_paste_offset(Json& record, float dx, float dy) const override;
  [[nodiscard]] bool should_apply_paste_offset(const Json& /*record*/,
                                               std::span<const Json> entity_records) const override {
    return offset_unless_transform(entity_records);
  }
 protected:
  [[nodiscard]] std::expected<LineRead, varkel_core::component_registry::ComponentError> read(
      const Json& record) const override;
  [[nodiscard]] ComponentResult store(VoskWorld& world, EntityId entity, LineRead&& read) const override;

 private:
  ReadAs read_as_;
};

class PolylineGeometryFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  explicit PolylineGeometryFactory(ReadAs read_as = ReadAs::Geometry) : read_as_(read_as) {}
  [[nodiscard]] std::string_view component_type() const override { return components::kPolylineType; }
  [[nodiscard]] YrsComponentMode yrs_component_mode() const override { return YrsComponentMode::Opaque; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 101; }
  [[nodiscard]] std::span<const std::string_view> suppressed_spawn_components() const override {
    static constexpr std::array<std::string_view, 1> kSuppressed{components::kLineGeometryType};
    return kSuppressed;
  }
  // A marked (derived) polyline ignores the record.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // None for a marked polyline.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
  // Single precision; only array points with two numbers move.
  void apply_paste_offset(Json& record, float dx, float dy) const override;
  [[nodiscard]] bool should_apply_paste_offset(const Json& /*record*/,
                                               std::span<const Json> entity_records) const override {
    return offset_unless_transform(entity_records);
  }

 private:
  ReadAs read_as_;
};

class LineElementNoSelectionFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kNoSelectionType; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 3; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override {
    return to_value(world, entity);
  }
};

}  // namespace varkel_plugin_line_element::factory
