/*
 * Decides whether a table's track counts can be laid out, and whether an entity is a table or a
 * cell of one.
 */
#include <varkel_plugin_table/components.hpp>

#include <varkel_core/components/core.hpp>

namespace varkel_plugin_table::components {

using varkel_core::components::EntityType;
using varkel_core::components::GroupMember;

bool has_layout_size(const TableMeta& meta) { return meta.rows <= kMaxTracks && meta.cols <= kMaxTracks; }

bool is_table_entity(const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
  const auto* type = world.get<EntityType>(entity);
  return type != nullptr && type->kind == kTableKind;
}

bool is_table_cell_entity(const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
  if (const auto* type = world.get<EntityType>(entity); type != nullptr && type->kind == kTableCellKind) return true;
  // Any member of a table's group counts as a cell, whatever its own kind, so text or shapes
  // grouped under a table pass too.
  const auto* member = world.get<GroupMember>(entity);
  return member != nullptr && is_table_entity(world, member->group);
}

}  // namespace varkel_plugin_table::components
