#pragma once
// Which entities were created, despawned or changed since the board was last drawn,
// overall and per component type. Read during a drawn frame, cleared at its end.
#include <cstdint>
#include <initializer_list>
#include <span>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/component_type.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::dirty {

using entity::EntityId;
using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

struct DirtyTracker {
  EntitySet created;
  // Created with a whole component set at once: counts as changed for every type.
  EntitySet created_unindexed;
  EntitySet despawned;
  EntitySet changed;
  boost::unordered_flat_map<component_type::Key, EntitySet> changed_by_type;
  // Every component of every entity counts as changed.
  bool all_changed = false;

  void mark_created(EntityId entity);
  void mark_created_unindexed(EntityId entity);
  void mark_component_changed_by_id(component_type::Key type, EntityId entity);
  template <class T>
  void mark_component_changed(EntityId entity) {
    mark_component_changed_by_id(component_type::key_of<T>(), entity);
  }
  // The same for several types of one entity, which joins the changed set once.
  void mark_components_changed_by_id(std::span<const component_type::Key> types, EntityId entity);
  template <class... Ts>
  void mark_components_changed(EntityId entity) {
    const component_type::Key types[] = {component_type::key_of<Ts>()...};
    mark_components_changed_by_id(types, entity);
  }
  template <class T>
  [[nodiscard]] bool is_component_changed(EntityId entity) const {
    return is_component_changed_by_id(component_type::key_of<T>(), entity);
  }
  [[nodiscard]] bool is_component_changed_by_id(component_type::Key type, EntityId entity) const;
  // The marked entities of the listed types plus every created-unindexed entity.
  // Does not consult all_changed or despawned: callers test those themselves.
  [[nodiscard]] EntitySet entities_for_components(std::span<const component_type::Key> types) const;
  [[nodiscard]] EntitySet entities_for_components(std::initializer_list<component_type::Key> types) const {
    return entities_for_components(std::span<const component_type::Key>(types.begin(), types.size()));
  }
  [[nodiscard]] bool is_empty() const;
  // Keeps the storage of the sets for reuse; drops the per-type sets.
  void clear();
  // The world's despawn: recorded as despawned and forgotten everywhere else.
  void record_despawn(EntityId entity);
  // Moves with every creation, change and despawn recorded, and clear() leaves it: what was
  // worked out from the world at one count still holds at the same count, even when the
  // frame in between was never seen. A write through get_mut that marks its change counts
  // too, where the world's version does not move.
  [[nodiscard]] std::uint64_t marks() const { return marks_; }

 private:
  std::uint64_t marks_ = 0;
};

}  // namespace varkel_core::dirty
