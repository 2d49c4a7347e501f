#pragma once
// A world with notes and stacks read from their records, for the tests of what happens to a
// note or a stack after it is built.
#include <string_view>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_plugin_sticker/factory.hpp>

namespace varkel_plugin_sticker::testing {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// A clock that stands still, for the caret blinks of the text boxes.
inline const varkel_base::clock::ManualClock& test_clock() {
  static const varkel_base::clock::ManualClock clock;
  return clock;
}

inline varkel_base::json::Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct StickerWorld {
  VoskWorld world;
  factory::StickerFactory factory;
  factory::StickerStackFactory stack_factory;

  // A new entity read from the record, with the change marks of its reading cleared.
  EntityId note(std::string_view record = R"({"type": "sticker"})") {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, parse(record)).has_value()) << record;
    world.dirty.clear();
    return entity;
  }
  EntityId stack(std::string_view record = R"({"type": "sticker-stack"})") {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(stack_factory.add_to_entity(world, entity, parse(record)).has_value()) << record;
    world.dirty.clear();
    return entity;
  }
  // The title the stack's link names.
  EntityId title(EntityId stack) const {
    const auto* link = world.get<components::StickerStackVisualLink>(stack);
    EXPECT_TRUE(link != nullptr && link->slots[components::StickerStackVisualLink::kTitle]);
    return *link->slots[components::StickerStackVisualLink::kTitle];
  }
  template <class T>
  const T& get(EntityId entity) const {
    const T* value = world.get<T>(entity);
    EXPECT_NE(value, nullptr);
    return *value;
  }
  template <class T>
  bool changed(EntityId entity) const {
    return world.dirty.is_component_changed<T>(entity);
  }
};

}  // namespace varkel_plugin_sticker::testing
