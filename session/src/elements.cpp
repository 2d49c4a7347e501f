/*
 * Decides which entities of a world count as elements, lists them, and tests a selection for table
 * cells. mark_elements puts a marker on entities whose records give them a kind, and element_list
 * reports only marked ones, so new entities must be marked before they can be listed. Both pass
 * over table cells and entities that have a parent or are not selectable.
 */
#include <varkel_session/elements.hpp>

#include <algorithm>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/entity_link.hpp>

namespace varkel_session::elements {

namespace components = varkel_core::components;
using varkel_core::component_registry::ComponentRegistry;

namespace {

constexpr std::string_view kTableCellKind = "table-cell";
constexpr std::string_view kTableKind = "table";

const std::string* entity_type(const VoskWorld& world, EntityId entity) {
  const auto* type = world.get<components::EntityType>(entity);
  return type ? &type->kind : nullptr;
}

bool top_level_selectable(const VoskWorld& world, EntityId entity) {
  return world.get<components::Parent>(entity) == nullptr && world.get<components::NonSelectable>(entity) == nullptr;
}

// The kind an element's records give it, as the kinds claim them; none for a non-element.
std::optional<std::string_view> inferred_kind(const VoskWorld& world, EntityId entity, const ComponentRegistry* registry) {
  return registry != nullptr ? registry->inferred_kind(world, entity) : std::nullopt;
}

}  // namespace

void mark_elements(VoskWorld& world, const ComponentRegistry* registry) {
  // Collected first and marked after the walk, so that the world's components do not change while
  // it is being iterated.
  std::vector<EntityId> marked;
  world.each<>([&](EntityId entity) {
    if (world.get<components::ElementMarker>(entity) || !top_level_selectable(world, entity)) return;
    if (const auto* kind = entity_type(world, entity); kind && *kind == kTableCellKind) return;
    // A factory can refuse the marker for its entity. Without a registry no kind can be inferred,
    // so nothing is marked at all.
    if (registry) {
      const auto* factory = registry->factory_for_entity(world, entity);
      if (factory && !factory->should_auto_mark_element(world, entity)) return;
    }
    if (inferred_kind(world, entity, registry)) marked.push_back(entity);
  });
  for (const EntityId entity : marked) world.put(entity, components::ElementMarker{});
}

std::vector<EntityInfo> element_list(const VoskWorld& world, const ComponentRegistry* registry) {
  std::vector<EntityInfo> list;
  world.each<>([&](EntityId entity) {
    if (!world.get<components::ElementMarker>(entity) || !top_level_selectable(world, entity)) return;
    EntityInfo info;
    // A recorded type wins over the inferred kind; an entity with neither is left out of the list.
    if (const auto* kind = entity_type(world, entity)) {
      info.kind = *kind;
    } else if (const auto kind_of = inferred_kind(world, entity, registry)) {
      info.kind = std::string(*kind_of);
    } else {
      return;
    }
    // Tested on the final kind, so a cell known only by inference is left out as well.
    if (info.kind == kTableCellKind) return;
    if (const auto* link = world.get<components::entity_link::EntityLink>(entity); link && !link->link_url.empty()) {
      info.link_url = link->link_url;
    }
    const auto synced = world.synced_of(entity);
    // An entity without a synced id is listed under its local bits, so this id is not always one
    // that lookup by synced id would find.
    info.id = synced ? synced->value : entity.to_bits();
    list.push_back(std::move(info));
  });
  return list;
}

// Compares the summed area of the cells with that of the box around them, which holds as a test
// for cells that do not overlap. A cell two columns wide above two single ones gives 4 against 2 x
// 2, so true; without the last one it is 3 against 4, so false.
bool cells_cover_rectangle(std::span<const CellPlace> cells) {
  if (cells.empty()) return false;
  std::uint64_t top = UINT64_MAX, left = UINT64_MAX, bottom = 0, right = 0, area = 0;
  for (const auto& cell : cells) {
    // A span of 0 counts as 1, which also keeps the last row and column from falling before the
    // first.
    const std::uint64_t rows = std::max<std::uint32_t>(cell.row_span, 1);
    const std::uint64_t columns = std::max<std::uint32_t>(cell.column_span, 1);
    top = std::min<std::uint64_t>(top, cell.row);
    left = std::min<std::uint64_t>(left, cell.column);
    bottom = std::max<std::uint64_t>(bottom, cell.row + rows - 1);
    right = std::max<std::uint64_t>(right, cell.column + columns - 1);
    area += rows * columns;
  }
  return area == (bottom - top + 1) * (right - left + 1);
}

TableCellTests table_cell_tests(const VoskWorld& world, std::span<const EntityId> selection,
                                const TableCellLookup& lookup) {
  TableCellTests tests;
  if (selection.size() >= 2 && lookup) {
    std::vector<CellPlace> cells;
    for (const EntityId entity : selection) {
      auto place = lookup(world, entity);
      // One selected entity that is not a cell settles it: the tests go back with their defaults.
      if (!place) return tests;
      cells.push_back(*place);
    }
    tests.cells_mergeable = cells_cover_rectangle(cells);
  } else if (selection.size() == 1) {
    const EntityId entity = selection.front();
    const auto* kind = entity_type(world, entity);
    const auto* member = world.get<components::GroupMember>(entity);
    const auto* group_kind = member ? entity_type(world, member->group) : nullptr;
    // True for a cell itself and also for a direct member of a group whose type is a table.
    tests.single_table_cell = (kind && *kind == kTableCellKind) || (group_kind && *group_kind == kTableKind);
  }
  return tests;
}

}  // namespace varkel_session::elements
