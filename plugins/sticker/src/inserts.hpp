#pragma once
// How the record readers put components on an entity: an insert whose failure ends the
// reading with its message, one whose failure does not matter, one only when missing, and a
// removal only when present.
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <varkel_core/component_registry.hpp>

namespace varkel_plugin_sticker::inserts {

using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The message holds one placeholder for the world's error.
template <class T>
ComponentResult insert_or(VoskWorld& world, EntityId entity, T value, std::string_view message) {
  if (auto inserted = world.insert(entity, std::move(value)); !inserted) {
    return std::unexpected(varkel_core::component_registry::ComponentError::parse_error(
        fmt::format(fmt::runtime(message), varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

template <class T>
void insert_quietly(VoskWorld& world, EntityId entity, T value) {
  world.put(entity, std::move(value));
}

template <class T>
void insert_when_missing(VoskWorld& world, EntityId entity, T value) {
  if (world.get<T>(entity) == nullptr) insert_quietly(world, entity, std::move(value));
}

template <class T>
void remove_if_present(VoskWorld& world, EntityId entity) {
  if (world.get<T>(entity) != nullptr) (void)world.remove<T>(entity);
}

}  // namespace varkel_plugin_sticker::inserts
