#pragma once
// The three table records: "table.meta" on the table, "table.cell" and "table.cell.span" on
// its cells. Out-of-range or malformed numbers are not errors (they read as the defaults);
// a reader fails only when the entity is gone.
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_table/components.hpp>

namespace varkel_plugin_table::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

class TableMetaFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kTableMetaType; }
  // "rows" and "cols": a missing or non-unsigned value is 1. The numbers are kept as read;
  // one above the track limit is logged once, here, since no layout follows from it.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kTableKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{"entity_type", "group", "group.members", components::kTableMetaType,
                                         "transform", "bounds"};
  }
};

class TableCellMetaFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kTableCellType; }
  // A span of more than one slot on either axis is stored; otherwise the cell keeps the
  // span it has, so a slot change never undoes a merge.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // The span stays.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // "rowSpan" and "colSpan" only above 1.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kTableCellKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{"entity_type",   "transform", "bounds", "shape", "group.member",
                                         components::kTableCellType, components::kTableCellSpanType};
  }
};

class TableCellSpanFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kTableCellSpanType; }
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
};

}  // namespace varkel_plugin_table::factory
