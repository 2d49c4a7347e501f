#include <varkel_core/yrs_map/reconcile.hpp>

#include <algorithm>
#include <optional>

#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::yrs_map::reconcile {

using entity_index::ComponentMap;
using varkel_base::json::strict_equal;

namespace {

const ComponentMap* find(const EntityIndex& index, std::uint64_t id) {
  const auto found = index.find(id);
  return found == index.end() ? nullptr : &found->second;
}

// Built in place: GCC 12 warns of maybe-uninitialized variant storage when a braced
// temporary of a short alternative is moved into the list.
template <typename Body>
void emit(std::vector<WorldCommand>& commands, Body body) {
  commands.emplace_back().value = std::move(body);
}

}  // namespace

void reconcile_one(const EntityIndex& before, const EntityIndex& after, std::uint64_t id,
                   std::vector<WorldCommand>& commands) {
  const std::optional<entity::EntityId> entity = entity::EntityId::from_bits(id);
  if (!entity) return;
  const ComponentMap* was = find(before, id);
  const ComponentMap* now = find(after, id);
  if (was == nullptr && now == nullptr) return;
  if (now == nullptr) {
    emit(commands, world_command::Despawn{*entity});
    return;
  }
  if (was == nullptr) {
    world_command::Spawn spawn{*entity, {}};
    for (const auto& [type, record] : *now) spawn.components.push_back(record);
    emit(commands, std::move(spawn));
    return;
  }
  // Both maps are ordered by type: one merge walk visits the union in ascending order.
  const std::size_t first = commands.size();
  auto old_it = was->begin();
  auto new_it = now->begin();
  while (old_it != was->end() || new_it != now->end()) {
    if (new_it == now->end() || (old_it != was->end() && old_it->first < new_it->first)) {
      emit(commands, world_command::RemoveComponent{*entity, old_it->first});
      ++old_it;
    } else if (old_it == was->end() || new_it->first < old_it->first) {
      emit(commands, world_command::SetComponent{*entity, new_it->second});
      ++new_it;
    } else {
      if (!strict_equal(old_it->second, new_it->second)) {
        emit(commands, world_command::SetComponent{*entity, new_it->second});
      }
      ++old_it;
      ++new_it;
    }
  }
  // An element whose kind places it from its own record only while it has no placement (a
  // sticker, a text, a frame's member...) would be left with none: its records are read
  // again after the removal, so that they place it as a load does.
  const bool unplaced = std::any_of(commands.begin() + static_cast<std::ptrdiff_t>(first), commands.end(),
                                    [](const WorldCommand& command) {
                                      const auto* removed = std::get_if<world_command::RemoveComponent>(&command.value);
                                      return removed != nullptr && removed->component_type == components::kTransformType;
                                    });
  if (!unplaced) return;
  for (const auto& [type, record] : *now) emit(commands, world_command::SetComponent{*entity, record});
}

void keep_unreadable(const EntityIndex& before, std::span<const projection::Unreadable> unreadable,
                     EntityIndex& after) {
  for (const projection::Unreadable& entry : unreadable) {
    if (!entry.id) continue;
    const ComponentMap* was = find(before, *entry.id);
    if (!entry.component_type) {
      if (was != nullptr) {
        after.insert_or_assign(*entry.id, *was);
      } else {
        after.erase(*entry.id);
      }
      continue;
    }
    const auto now = after.find(*entry.id);
    if (now == after.end()) continue;
    const auto record = was != nullptr ? was->find(*entry.component_type) : ComponentMap::const_iterator{};
    if (was != nullptr && record != was->end()) {
      now->second.insert_or_assign(*entry.component_type, record->second);
    } else {
      now->second.erase(*entry.component_type);
    }
  }
}

}  // namespace varkel_core::yrs_map::reconcile
