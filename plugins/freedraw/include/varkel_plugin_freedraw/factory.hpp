#pragma once
// The "freedraw.stroke" record: the outline and the colour. It carries no placement; a read
// stroke keeps its Transform, or gets the identity.
#include <cstddef>
#include <expected>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_freedraw/components.hpp>

namespace varkel_plugin_freedraw::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A longer "points" array is refused before any of it is read.
inline constexpr std::size_t kMaxPoints = 250000;

// "points" (items of two numbers, others skipped; at least three) and "color" (an object, an
// array, or a hex string, which must parse). A point beyond the float range is skipped.
[[nodiscard]] std::expected<components::FreedrawGeometry, ComponentError> read_geometry(const Json& record);
// {"type", "points", "color"}, the colour as an array.
[[nodiscard]] Json write_geometry(const components::FreedrawGeometry& geometry);

class FreedrawGeometryFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kFreedrawStrokeType; }
  [[nodiscard]] varkel_core::component_registry::YrsComponentMode yrs_component_mode() const override {
    return varkel_core::component_registry::YrsComponentMode::Opaque;
  }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override {
    return components::kFreedrawEntityKind;
  }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kFreedrawStrokeType};
  }
};

}  // namespace varkel_plugin_freedraw::factory
