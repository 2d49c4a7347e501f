#pragma once
// The "line" record: one flat object that stands for a whole connector in snapshots, commits,
// the clipboard and the document. A straight or curved line, or, when the record has "points",
// "style", "orthogonal" or "polyline", a polyline (elbow styles become three orthogonal points).
// It is read through the line-element readers and written through their writers.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_line/components.hpp>

namespace varkel_plugin_line::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class LineFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kLineType; }
  // The connector's own record makes its line-element records superfluous.
  [[nodiscard]] std::span<const std::string_view> suppressed_spawn_components() const override;
  // A "color" or "fill" that is no colour refuses the record before anything is written. An
  // existing connector keeps its geometry: a changed record arrives through set_on_entity.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // The geometry, ElementMarker and SerializeTransform go; the entity type stays. Never fails.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const override;
  // A connector is copied with its label's text.
  [[nodiscard]] std::vector<EntityId> clipboard_dependents(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::string_view canonical_snapshot_component(std::string_view type) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kLineType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override;
};

}  // namespace varkel_plugin_line::factory
