#include <varkel_editor/host/arrange.hpp>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/yrs_map/mutation.hpp>
#include <varkel_editor/host/commits.hpp>
#include <varkel_editor/host/groups.hpp>

namespace varkel_editor::host::arrange {

namespace components = varkel_core::components;
namespace world_command = varkel_core::world_command;
using components::BoundingBox;
using components::Group;
using components::GroupMember;
using components::GroupMembers;
using components::Locked;
using components::Parent;
using components::Transform;
using components::ZIndex;
using components::bounds_provider::TransformGesture;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentFactory;
using world_command::WorldCommand;
namespace mutation = varkel_core::yrs_map::mutation;
using mutation::YrsMutation;

namespace {

// Built in place: GCC 12 warns of maybe-uninitialized variant storage when a braced
// temporary of a short alternative is moved into the list.
template <typename Body>
void emit(std::vector<WorldCommand>& commands, Body body) {
  commands.emplace_back().value = std::move(body);
}

bool contains(std::span<const EntityId> list, EntityId entity) { return std::ranges::find(list, entity) != list.end(); }

template <class T, class Key = std::identity>
void sort_unique(std::vector<T>& items, Key key = {}) {
  std::ranges::sort(items, {}, key);
  const auto repeated = std::ranges::unique(items);
  items.erase(repeated.begin(), repeated.end());
}

void sort_by_key(std::vector<EntityId>& entities) { sort_unique(entities, &EntityId::to_bits); }

std::optional<HistoryAction> action_of(std::vector<WorldCommand> forward, std::vector<WorldCommand> inverse) {
  if (forward.empty()) return std::nullopt;
  std::ranges::reverse(inverse);
  return HistoryAction{std::move(forward), std::move(inverse), std::nullopt, std::nullopt};
}

// The entity's box on the board: its stored box under its placement.
std::optional<BoundingBox> world_box(const VoskWorld& world, EntityId entity) {
  const auto* box = world.get<BoundingBox>(entity);
  if (!box) return std::nullopt;
  const auto* t = world.get<Transform>(entity);
  return t ? box->to_world_rotated(t->position, t->scale, t->rotation) : *box;
}

std::optional<Json> membership(const VoskWorld& world, const ComponentRegistry& registry, EntityId entity) {
  return registry.component_value(world, entity, components::kGroupMemberType);
}

// A group about to be dissolved, as its records were.
struct Dissolved {
  EntityId group;
  std::vector<Json> records;
  bool had_member_list = false;
};

// Memberships before a change, in the order they were first seen.
using Memberships = std::vector<std::pair<EntityId, std::optional<Json>>>;

void remember(Memberships& before, const VoskWorld& world, const ComponentRegistry& registry, EntityId entity) {
  if (std::ranges::find(before, entity, &Memberships::value_type::first) != before.end()) return;
  before.emplace_back(entity, membership(world, registry, entity));
}

Dissolved describe(const VoskWorld& world, const ComponentRegistry& registry, EntityId group, Memberships& before) {
  for (const EntityId member : groups::listed_members(world, group)) remember(before, world, registry, member);
  return {group, registry.extract_entity_for_sync(world, group), world.get<GroupMembers>(group) != nullptr};
}

// The membership changes first, then each group's removal: its member list goes before
// the group, so that taking the group does not take its former members along.
std::optional<HistoryAction> record_regrouping(const VoskWorld& world, const ComponentRegistry& registry,
                                               std::vector<WorldCommand> forward, std::vector<WorldCommand> inverse,
                                               const Memberships& before, std::span<const Dissolved> dissolved) {
  for (const auto& [member, record] : before) {
    commits::append_component_delta_commands(forward, inverse, member, record, membership(world, registry, member));
  }
  for (const Dissolved& group : dissolved) {
    if (group.had_member_list) {
      emit(forward, world_command::RemoveComponent{group.group, std::string(components::kGroupMembersType)});
    }
    emit(forward, world_command::Despawn{group.group});
    if (!group.records.empty()) emit(inverse, world_command::Spawn{group.group, group.records});
  }
  return action_of(std::move(forward), std::move(inverse));
}

// Moves the entity's placement by the offset; the action gets the placement and every
// record the move changed.
void move_entity(VoskWorld& world, const ComponentRegistry& registry, const BoundsProviderRegistry& bounds,
                 EntityId entity, float dx, float dy, std::vector<WorldCommand>& forward,
                 std::vector<WorldCommand>& inverse) {
  const Transform* placed = world.get<Transform>(entity);
  if (!placed) return;
  std::vector<std::pair<std::string, Json>> snapshots;
  for (const auto& type : bounds.transform_snapshot_components(world, entity, TransformGesture::MoveOrRotate)) {
    if (auto record = registry.component_value_for_sync(world, entity, type)) snapshots.emplace_back(type, *record);
  }
  const Transform old = *placed;
  Transform moved = old;
  moved.position = {old.position.x + dx, old.position.y + dy};
  world.put(entity, moved);
  emit(forward, world_command::SetComponent{entity, components::transform_to_value(moved)});
  emit(inverse, world_command::SetComponent{entity, components::transform_to_value(old)});
  for (auto& [type, record] : snapshots) {
    auto present = registry.component_value_for_sync(world, entity, type);
    if (!present || varkel_base::json::strict_equal(*present, record)) continue;
    emit(forward, world_command::SetComponent{entity, std::move(*present)});
    emit(inverse, world_command::SetComponent{entity, std::move(record)});
  }
}

// The type and record that hold the entity's z: its kind's own record first, as an element
// also carries other types' records (a shape its outline as a line) whose "zIndex" would be
// written in its place; else the first factory whose record carries "zIndex". The types that
// never write one are not asked, so their records are not built to be dropped.
template <class Read>
std::optional<std::pair<std::string, Json>> z_record(const ComponentRegistry& registry, const ComponentFactory* kind,
                                                     Read read) {
  const auto carried = [&](const ComponentFactory* factory) -> std::optional<std::pair<std::string, Json>> {
    if (factory == nullptr || !factory->may_carry_z_index()) return std::nullopt;
    auto record = read(*factory);
    if (!record || !record->is_object() || !record->contains("zIndex")) return std::nullopt;
    return std::pair{std::string(factory->component_type()), std::move(*record)};
  };
  if (auto own = carried(kind)) return own;
  for (const auto& factory : registry.factories()) {
    if (factory.get() == kind) continue;
    if (auto other = carried(factory.get())) return other;
  }
  return std::nullopt;
}

std::int32_t saturating_add(std::int32_t z, std::int32_t delta) {
  const std::int64_t sum = std::int64_t{z} + delta;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// For each of the ascending positions `chosen` in a list of n, the nearest position past it
// (above, or else below) that is not chosen and meets; none when there is no such position.
// Only the positions up to each answer are asked: a walk that reaches the next chosen position
// takes that one's answer, so no position is asked twice.
template <class Meets>
std::vector<std::optional<std::size_t>> nearest_beyond(std::span<const std::size_t> chosen, std::size_t n, bool above,
                                                       Meets meets) {
  std::vector<std::optional<std::size_t>> out(chosen.size());
  std::optional<std::size_t> next;  // the answer of the chosen position last walked from
  if (above) {
    std::size_t limit = n;
    for (std::size_t c = chosen.size(); c-- > 0;) {
      for (std::size_t i = chosen[c] + 1; i < limit; ++i) {
        if (meets(i)) {
          next = i;
          break;
        }
      }
      out[c] = next;
      limit = chosen[c];
    }
  } else {
    std::size_t limit = 0;  // one past the last position a walk down may ask
    for (std::size_t c = 0; c < chosen.size(); ++c) {
      for (std::size_t i = chosen[c]; i > limit; --i) {
        if (meets(i - 1)) {
          next = i - 1;
          break;
        }
      }
      out[c] = next;
      limit = chosen[c] + 1;
    }
  }
  return out;
}

// An element of the board's ordered layer and its z.
struct Level {
  EntityId entity;
  std::int32_t z;
};

// Entities are distinct, so the order is total and the plain sort is stable.
bool below(const Level& a, const Level& b) { return a.z != b.z ? a.z < b.z : a.entity.to_bits() < b.entity.to_bits(); }

// The levels in the order `below` gives: by z, then by entity. The z and the place in the
// list are packed into one number and those are radix sorted, several times faster than a
// comparison sort of records by two keys; only elements sharing a z are then ordered by entity.
std::vector<Level> in_z_order(std::span<const Level> levels) {
  std::vector<std::uint64_t> keys;
  keys.reserve(levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const auto biased = static_cast<std::uint32_t>(levels[i].z) ^ 0x80000000u;
    keys.push_back(std::uint64_t{biased} << 32 | i);
  }
  boost::sort::spreadsort::integer_sort(keys.begin(), keys.end());
  std::vector<Level> out;
  out.reserve(levels.size());
  for (const std::uint64_t key : keys) out.push_back(levels[static_cast<std::uint32_t>(key)]);
  for (std::size_t run = 0, i = 1; i <= out.size(); ++i) {
    if (i < out.size() && out[i].z == out[run].z) continue;
    if (i - run > 1) std::sort(out.begin() + run, out.begin() + i, below);
    run = i;
  }
  return out;
}

}  // namespace

void ungroup_entity(VoskWorld& world, EntityId group, std::vector<EntityId>& freed) {
  if (const auto* members = world.get<GroupMembers>(group)) {
    const std::vector<EntityId> listed = members->members;
    for (const EntityId member : listed) {
      (void)world.remove<GroupMember>(member);
      freed.push_back(member);
    }
  }
  (void)world.despawn(group);
}

void set_entity_z_bias(VoskWorld& world, EntityId entity, std::int32_t z) {
  world.put(entity, ZIndex{z, components::z_index::kNormalLayer});
}

std::optional<Grouped> group_entities(VoskWorld& world, const ComponentRegistry* registry,
                                      const BoundsProviderRegistry& bounds, id_translation::WireIds& wire_ids,
                                      std::span<const EntityId> selection) {
  if (selection.size() < 2) return std::nullopt;
  // Who may join is settled before anything is dissolved: a grouping that cannot happen
  // leaves every group as it was.
  std::vector<EntityId> dissolving;
  for (const EntityId entity : selection) {
    if (world.get<Group>(entity) && !world.get<Locked>(entity) && !contains(dissolving, entity)) {
      dissolving.push_back(entity);
    }
  }
  const auto eligible = [&](EntityId entity) {
    if (!world.contains(entity) || world.get<Parent>(entity) || world.get<Locked>(entity)) return false;
    const auto* member = world.get<GroupMember>(entity);
    return !member || contains(dissolving, member->group);
  };
  std::vector<EntityId> candidates;
  for (const EntityId entity : selection) {
    if (contains(dissolving, entity)) {
      for (const EntityId member : groups::listed_members(world, entity)) {
        if (eligible(member)) candidates.push_back(member);
      }
    } else if (eligible(entity)) {
      candidates.push_back(entity);
    }
  }
  sort_by_key(candidates);
  if (candidates.size() < 2) return std::nullopt;

  Memberships before;
  std::vector<Dissolved> dissolved;
  if (registry) {
    for (const EntityId candidate : candidates) remember(before, world, *registry, candidate);
    for (const EntityId group : dissolving) dissolved.push_back(describe(world, *registry, group, before));
  }
  std::vector<EntityId> freed;
  for (const EntityId group : dissolving) ungroup_entity(world, group, freed);

  const EntityId group = wire_ids.reserve_synced_entity();
  world.put(group, Group{});
  world.put(group, Transform{});
  world.put(group, GroupMembers{candidates});
  for (const EntityId member : candidates) world.put(member, GroupMember{group});
  if (const auto box = groups::compute_group_bounds(world, bounds, group)) world.put(group, *box);

  Grouped out{group, std::nullopt};
  if (!registry) return out;
  std::vector<WorldCommand> forward, inverse;
  if (std::vector<Json> records = registry->extract_entity_for_sync(world, group); !records.empty()) {
    emit(forward, world_command::Spawn{group, std::move(records)});
    // Undone, the list goes before the group, so that taking the group leaves its members.
    emit(inverse, world_command::Despawn{group});
    emit(inverse, world_command::RemoveComponent{group, std::string(components::kGroupMembersType)});
  }
  out.action = record_regrouping(world, *registry, std::move(forward), std::move(inverse), before, dissolved);
  return out;
}

std::optional<Ungrouped> ungroup_entities(VoskWorld& world, const ComponentRegistry* registry,
                                          std::span<const EntityId> selection) {
  if (selection.empty()) return std::nullopt;
  const auto dissolves = [&](EntityId entity) { return world.get<Group>(entity) && !world.get<Locked>(entity); };
  Memberships before;
  std::vector<Dissolved> dissolved;
  if (registry) {
    for (const EntityId entity : selection) {
      const bool seen = std::ranges::find(dissolved, entity, &Dissolved::group) != dissolved.end();
      if (dissolves(entity) && !seen) dissolved.push_back(describe(world, *registry, entity, before));
    }
  }
  Ungrouped out;
  for (const EntityId entity : selection) {
    if (dissolves(entity)) {
      ungroup_entity(world, entity, out.selection);
    } else {
      out.selection.push_back(entity);
    }
  }
  sort_by_key(out.selection);
  if (registry) out.action = record_regrouping(world, *registry, {}, {}, before, dissolved);
  return out;
}

std::optional<HistoryAction> align_entities(VoskWorld& world, const ComponentRegistry& registry,
                                            const BoundsProviderRegistry& bounds, std::span<const EntityId> selection,
                                            varkel_core::align::AlignMode mode) {
  using varkel_core::align::AlignMode;
  std::vector<varkel_core::align::Item> items;
  for (const EntityId entity : selection) {
    if (world.get<Locked>(entity)) continue;
    if (const auto box = world_box(world, entity)) items.push_back({entity, *box});
  }
  const bool distributing = mode == AlignMode::DistributeH || mode == AlignMode::DistributeV;
  if (items.size() < (distributing ? 3u : 2u)) return std::nullopt;

  std::vector<WorldCommand> forward, inverse;
  // A group's box follows its members, so they move with it; nothing moves twice.
  std::vector<EntityId> moved;
  const auto move_once = [&](EntityId entity, float dx, float dy) {
    if (contains(moved, entity)) return;
    moved.push_back(entity);
    move_entity(world, registry, bounds, entity, dx, dy, forward, inverse);
  };
  for (const auto& move : varkel_core::align::align(items, mode)) {
    const bool is_group = world.get<Group>(move.entity) != nullptr;
    move_once(move.entity, move.dx, move.dy);
    if (!is_group) continue;
    for (const EntityId member : groups::group_members(world, move.entity).value_or(std::vector<EntityId>{})) {
      move_once(member, move.dx, move.dy);
    }
  }
  return action_of(std::move(forward), std::move(inverse));
}

bool z_nudge_blocked(VoskWorld& world, const varkel_core::plugin_registry::RenderPluginRegistry& plugins,
                     std::span<const EntityId> selection) {
  return std::ranges::any_of(plugins.descriptors(), [&](const auto& descriptor) {
    return descriptor->host_blocks_z_nudge(world, selection);
  });
}

std::optional<HistoryAction> nudge_z(VoskWorld& world, const ComponentRegistry* registry,
                                     std::span<const EntityId> selection, std::int32_t step) {
  std::vector<Level> found;
  world.each<ZIndex>([&](EntityId entity, ZIndex& z) {
    if (z.layer == components::z_index::kNormalLayer) found.push_back({entity, z.value});
  });
  const std::vector<Level> levels = in_z_order(found);
  const std::size_t n = levels.size();

  std::vector<std::size_t> chosen;  // positions of the selected elements, ascending
  for (const EntityId entity : selection) {
    const auto* z = world.get<ZIndex>(entity);
    if (!z || z->layer != components::z_index::kNormalLayer) continue;
    const Level level{entity, z->value};
    const auto at = std::ranges::lower_bound(levels, level, below);
    if (at != levels.end() && at->entity == entity) chosen.push_back(static_cast<std::size_t>(at - levels.begin()));
  }
  sort_unique(chosen);
  std::optional<BoundingBox> selected_box;
  for (const std::size_t i : chosen) {
    if (const auto box = world_box(world, levels[i].entity)) {
      selected_box = selected_box ? selected_box->union_with(*box) : *box;
    }
  }

  // Each selected element moves past the nearest unselected one beyond it whose box meets the
  // selection's box; those never move, so every selected element's new z is settled from the
  // board as it was, and only the elements whose z changes have their records compared.
  std::vector<std::pair<std::size_t, std::int32_t>> moves;  // (position, new z), in list order
  if (selected_box && step != 0) {
    const auto meets = [&](std::size_t i) {
      const auto box = world_box(world, levels[i].entity);
      return box && box->intersects(*selected_box);
    };
    const auto beyond = nearest_beyond(chosen, n, step >= 1, meets);
    for (std::size_t c = 0; c < chosen.size(); ++c) {
      const std::size_t k = chosen[c];
      if (!beyond[c] || world.get<Locked>(levels[k].entity)) continue;
      const std::int32_t z = saturating_add(levels[*beyond[c]].z, step >= 1 ? 1 : -1);
      if (z != levels[k].z) moves.emplace_back(k, z);
    }
  }

  std::vector<WorldCommand> forward, inverse;
  std::vector<YrsMutation> ops, inverse_ops;
  for (const auto& [k, z] : moves) {
    const EntityId entity = levels[k].entity;
    std::optional<std::pair<std::string, Json>> before;
    const ComponentFactory* kind = nullptr;
    if (registry) {
      kind = registry->factory_for_entity(world, entity);
      before = z_record(*registry, kind, [&](const auto& factory) { return factory.to_value(world, entity); });
    }
    set_entity_z_bias(world, entity, z);
    if (!before) continue;
    auto now = z_record(*registry, kind, [&](const auto& factory) { return factory.to_sync_value(world, entity); });
    if (!now) continue;
    // The document hears of what changed alone: the record's other fields, written again as
    // this client last saw them, would undo another user's edit of them made meanwhile.
    const varkel_core::entity::SyncedId local{entity.to_bits()};
    auto changed = mutation::record_diff_mutations(local, before->second, now->second, *registry);
    if (changed.forward.empty()) continue;
    std::ranges::move(changed.forward, std::back_inserter(ops));
    std::ranges::move(changed.inverse, std::back_inserter(inverse_ops));
    emit(forward, world_command::SetComponent{entity, std::move(now->second)});
    emit(inverse, world_command::SetComponent{entity, std::move(before->second)});
  }
  auto action = action_of(std::move(forward), std::move(inverse));
  if (action) {
    action->ops = std::move(ops);
    action->inverse_ops = std::move(inverse_ops);
  }
  return action;
}

}  // namespace varkel_editor::host::arrange
