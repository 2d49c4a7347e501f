#pragma once
// Writes that only happen when the value differs, so that a sync of an unchanged card marks
// nothing changed and the board comes to rest. Exact comparison: a NaN always differs.
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_flip_card::renderer {

template <class T>
void set_if_changed(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity, const T& value) {
  const T* current = world.get<T>(entity);
  if (current != nullptr && *current == value) return;
  world.put(entity, T(value));
}

// Always on the normal layer.
inline void set_if_changed(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity,
                           const varkel_core::components::ZIndex& value) {
  set_if_changed<varkel_core::components::ZIndex>(
      world, entity, varkel_core::components::ZIndex{value.value, varkel_core::components::z_index::kNormalLayer});
}

}  // namespace varkel_plugin_flip_card::renderer
