/*
 * Collects which entities were created, changed or despawned, and which component types changed,
 * until clear empties the sets. The sets overlap: a created entity is also in `changed`, and a
 * despawn withdraws the entity from every set but `despawned`.
 */
#include <varkel_core/dirty.hpp>

namespace varkel_core::dirty {

void DirtyTracker::mark_created(EntityId entity) {
  ++marks_;
  created.insert(entity);
  changed.insert(entity);
}

// For a creation with no per-type records: queries treat such an entity as changed in every
// component type.
void DirtyTracker::mark_created_unindexed(EntityId entity) {
  ++marks_;
  created.insert(entity);
  created_unindexed.insert(entity);
  changed.insert(entity);
}

void DirtyTracker::mark_component_changed_by_id(component_type::Key type, EntityId entity) {
  ++marks_;
  changed.insert(entity);
  changed_by_type[type].insert(entity);
}

void DirtyTracker::mark_components_changed_by_id(std::span<const component_type::Key> types, EntityId entity) {
  ++marks_;
  changed.insert(entity);
  for (const component_type::Key type : types) changed_by_type[type].insert(entity);
}

bool DirtyTracker::is_component_changed_by_id(component_type::Key type, EntityId entity) const {
  if (all_changed || created_unindexed.contains(entity)) return true;
  auto it = changed_by_type.find(type);
  return it != changed_by_type.end() && it->second.contains(entity);
}

// Returns a union, so an entity with several matching types appears once. `all_changed` is not
// reflected here and has to be checked separately.
EntitySet DirtyTracker::entities_for_components(std::span<const component_type::Key> types) const {
  EntitySet result;
  for (component_type::Key type : types) {
    if (auto it = changed_by_type.find(type); it != changed_by_type.end()) {
      result.insert(it->second.begin(), it->second.end());
    }
  }
  result.insert(created_unindexed.begin(), created_unindexed.end());
  return result;
}

bool DirtyTracker::is_empty() const {
  // `created_unindexed` needs no test, as marking adds the entity to `created` too.
  return created.empty() && despawned.empty() && changed.empty() && changed_by_type.empty() && !all_changed;
}

// `marks_` is left alone, so the count keeps running across clears.
void DirtyTracker::clear() {
  created.clear();
  created_unindexed.clear();
  despawned.clear();
  changed.clear();
  changed_by_type.clear();
  all_changed = false;
}

void DirtyTracker::record_despawn(EntityId entity) {
  ++marks_;
  despawned.insert(entity);
  changed.erase(entity);
  created.erase(entity);
  created_unindexed.erase(entity);
  for (auto& [type, set] : changed_by_type) set.erase(entity);
}

}  // namespace varkel_core::dirty
