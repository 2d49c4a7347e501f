#pragma once
// A world of mind-map nodes read from their records, for the tests of what is built on them.
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/factory.hpp>

namespace varkel_plugin_mind_map::testing {

using components::MindMapNode;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

struct MapWorld {
  VoskWorld world;
  factory::MindMapNodeFactory factory;

  // A node read from the record's members (without braces), with the change marks cleared.
  EntityId node(std::string_view members = "") {
    const EntityId entity = world.spawn_empty();
    const auto record = varkel_base::json::parse(fmt::format("{{{}}}", members));
    EXPECT_TRUE(record.has_value()) << members;
    EXPECT_TRUE(factory.add_to_entity(world, entity, *record).has_value()) << members;
    world.dirty.clear();
    return entity;
  }
  // A child of `parent` in the map of `root`, with more members when given.
  EntityId child(EntityId root, EntityId parent, std::string_view more = "") {
    return node(fmt::format(R"("root": {}, "parent": {}{}{})", root.to_bits(), parent.to_bits(),
                            more.empty() ? "" : ", ", more));
  }
  [[nodiscard]] varkel_core::Vec2 position(EntityId entity) const {
    return world.get<varkel_core::components::Transform>(entity)->position;
  }
  MindMapNode& edit(EntityId entity) { return *world.get_mut<MindMapNode>(entity); }
};

}  // namespace varkel_plugin_mind_map::testing
