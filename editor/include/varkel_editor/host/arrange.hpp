#pragma once
// The arrange commands on a selection: grouping and ungrouping, aligning and distributing,
// and moving in z. Each changes the world at once and answers the one history action
// that records it (none without a component registry, or when nothing changed); the host
// reports it and refreshes the selection.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <varkel_core/align.hpp>
#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/history_action.hpp>
#include <varkel_editor/host/id_translation.hpp>

namespace varkel_editor::host::arrange {

using history_action::HistoryAction;
using varkel_core::bounds_provider_registry::BoundsProviderRegistry;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Dissolves one group without recording it: each entity of its member list, in order,
// loses its membership and is appended to `freed`; the group is despawned, also without
// members.
void ungroup_entity(VoskWorld& world, EntityId group, std::vector<EntityId>& freed);

// Places the entity at z in the normal layer.
void set_entity_z_bias(VoskWorld& world, EntityId entity, std::int32_t z);

struct Grouped {
  EntityId group;
  std::optional<HistoryAction> action;
};

// Groups the elements of the selection that may join one: the members of its unlocked
// groups (those groups dissolved) and its other elements, each without a parent, a lock
// or another group, ordered by entity key. Nothing changes with fewer than two: none.
// The action records the new group, every membership that changed and each dissolved
// group's removal.
[[nodiscard]] std::optional<Grouped> group_entities(VoskWorld& world, const ComponentRegistry* registry,
                                                    const BoundsProviderRegistry& bounds,
                                                    id_translation::WireIds& wire_ids,
                                                    std::span<const EntityId> selection);

struct Ungrouped {
  // The freed members and the entities that stayed, ordered by entity key.
  std::vector<EntityId> selection;
  std::optional<HistoryAction> action;
};

// Dissolves the selection's unlocked groups; none for an empty selection.
[[nodiscard]] std::optional<Ungrouped> ungroup_entities(VoskWorld& world, const ComponentRegistry* registry,
                                                        std::span<const EntityId> selection);

// Lines up or spaces out the unlocked elements with a box (two at least, three to
// distribute), moving a group's members with it.
[[nodiscard]] std::optional<HistoryAction> align_entities(VoskWorld& world, const ComponentRegistry& registry,
                                                          const BoundsProviderRegistry& bounds,
                                                          std::span<const EntityId> selection,
                                                          varkel_core::align::AlignMode mode);

// A plugin refuses to let the selection move in z.
[[nodiscard]] bool z_nudge_blocked(VoskWorld& world, const varkel_core::plugin_registry::RenderPluginRegistry& plugins,
                                   std::span<const EntityId> selection);

// Brings each unlocked selected element of the normal layer just above (step >= 1) or
// below (step < 0) the nearest unselected element beyond it that overlaps the
// selection's box; z saturates at the 32-bit limits. The action sets the records
// carrying "zIndex".
[[nodiscard]] std::optional<HistoryAction> nudge_z(VoskWorld& world, const ComponentRegistry* registry,
                                                   std::span<const EntityId> selection, std::int32_t step);

}  // namespace varkel_editor::host::arrange
