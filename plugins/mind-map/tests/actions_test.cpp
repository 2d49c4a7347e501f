// The edits of the map's controls: where a new node goes, what it inherits, the siblings it
// moves, collapse, and the descendant count.
#include <gtest/gtest.h>

#include <varkel_plugin_mind_map/actions.hpp>
#include <varkel_plugin_mind_map/layout.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using components::Side;
using testing::MapWorld;
using varkel_core::entity::EntityId;
using varkel_core::world_command::SetComponent;
using varkel_core::world_command::Spawn;
namespace kind = varkel_plugin_mind_map::actions::kind;

// For actions that must yield nothing but the new node. The reference points into the vector
// passed in, so the caller has to keep that vector alive.
const Spawn& only_spawn(const std::vector<actions::WorldCommand>& commands) {
  EXPECT_EQ(commands.size(), 1u);
  return std::get<Spawn>(commands.front().value);
}
// The spawn is expected as the last command, after any changes to siblings. Entry 0 of its
// components is the entity type and entry 1 the node record. Returned by value, so it can be
// called on a temporary list.
actions::Json spawned_record(const std::vector<actions::WorldCommand>& commands) {
  return std::get<Spawn>(commands.back().value).components.at(1);
}

// Carries out a spawn as the application does, and returns the new node.
EntityId apply_spawn(MapWorld& map, const std::vector<actions::WorldCommand>& commands) {
  // Has to come first, because the factory below adds the record to the entity named in the spawn.
  varkel_core::world_command::prepare_spawn_entities(map.world, commands);
  const Spawn& spawn = std::get<Spawn>(commands.back().value);
  EXPECT_TRUE(map.factory.add_to_entity(map.world, spawn.entity, spawn.components.at(1)).has_value());
  return spawn.entity;
}

// Nine branches for eight colours, so the last one shows the palette starting over. Each spawn is
// carried out before the next click, because side and colour depend on the branches that already
// exist.
TEST(MindMapActions, BranchesOfARootAlternateSidesAndTakeThePaletteInTurn) {
  MapWorld map;
  const EntityId root = map.node(R"("auto": false)");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"right", "#7C5CFF"}, {"left", "#22C55E"}, {"right", "#F59E0B"}, {"left", "#EF4444"}, {"right", "#0EA5E9"},
      {"left", "#EC4899"},  {"right", "#14B8A6"}, {"left", "#8B5CF6"}, {"right", "#7C5CFF"}};
  for (const auto& [side, colour] : expected) {
    const auto commands = actions::click_commands(map.world, kind::kMindmapAddBranch, root, std::nullopt);
    const Spawn& spawn = only_spawn(commands);
    EXPECT_EQ(spawn.components.at(0), (actions::Json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}}));
    const auto& record = spawn.components.at(1);
    EXPECT_EQ(record["side"], side);
    EXPECT_EQ(record["branchColor"], colour);
    EXPECT_EQ(record["parent"], root.to_bits());
    EXPECT_EQ(record["zIndex"], 1);
    // A branch carries neither of these fields; this map's root was created with "auto" itself.
    EXPECT_FALSE(record.contains("direction") || record.contains("auto"));
    apply_spawn(map, commands);
  }
}

// The click asks for the right side, but the parent is on the left and is not the root, so the
// parent's side wins. Colour, shape, connector style and font size are taken over in the same way.
TEST(MindMapActions, AChildInheritsFromANonRootParentAndIgnoresThePayloadSide) {
  MapWorld map;
  const EntityId root = map.node(R"("auto": false)");
  const EntityId branch = map.child(root, root,
                                    R"("side": "left", "branchColor": "#123456", "shape": "square",
                                       "connectorStyle": "elbow", "fontSize": 36)");
  const auto record =
      spawned_record(actions::click_commands(map.world, kind::kMindmapAddBranch, branch, Side::Right));
  EXPECT_EQ(record["side"], "left");
  EXPECT_EQ(record["branchColor"], "#123456");
  EXPECT_EQ(record["shape"], "square");
  EXPECT_EQ(record["connectorStyle"], "elbow");
  EXPECT_EQ(record["fontSize"], 36.0);
  // The starting size of 60 by 42 grows with the font size: 36 is twice the base size of 18, which
  // gives 120 by 84.
  EXPECT_EQ(record["width"], 120.0);
  EXPECT_EQ(record["height"], 84.0);
  EXPECT_EQ(record["root"], root.to_bits());

  // With neither a side on the parent nor one in the click, the child goes to the right.
  const EntityId sideless = map.child(root, root);
  EXPECT_EQ(spawned_record(actions::click_commands(map.world, kind::kMindmapAddChild, sideless, std::nullopt))["side"],
            "right");
}

// Five siblings on the right have orders 0 to 4, and the third is clicked. The new node takes
// order 3, and the former 3 and 4 become 4 and 5. The left sibling also has order 3 and must stay
// as it is, which shows that orders count per side.
TEST(MindMapActions, ASiblingMovesTheLaterSiblingsOfItsSideOnly) {
  MapWorld map;
  const EntityId root = map.node(R"("auto": false)");
  std::vector<EntityId> right;
  for (int order = 0; order < 5; ++order) right.push_back(map.child(root, root, fmt::format(R"("side": "right", "order": {})", order)));
  const EntityId left = map.child(root, root, R"("side": "left", "order": 3)");
  const auto commands = actions::click_commands(map.world, kind::kMindmapAddSibling, right[2], std::nullopt);
  // Two changed siblings and the spawn, which comes last.
  ASSERT_EQ(commands.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& set = std::get<SetComponent>(commands[i].value);
    EXPECT_EQ(set.entity, right[3 + i]);
    EXPECT_EQ(set.component["order"], 4 + static_cast<int>(i));
    EXPECT_NE(set.entity, left);
  }
  const auto& record = spawned_record(commands);
  EXPECT_EQ(record["order"], 3);
  EXPECT_EQ(record["side"], "right");
  EXPECT_EQ(record["parent"], root.to_bits());

  // A sibling of the root is its child.
  const auto of_root = actions::click_commands(map.world, kind::kMindmapAddSibling, root, std::nullopt);
  EXPECT_EQ(spawned_record(of_root)["parent"], root.to_bits());
}

// A click on a leaf gives no commands at all, rather than one that sets the flag without effect.
// An unknown action name is ignored in the same way.
TEST(MindMapActions, CollapseTogglesOnlyANodeWithChildren) {
  MapWorld map;
  const EntityId root = map.node(R"("auto": false)");
  const EntityId leaf = map.child(root, root, R"("side": "right")");
  EXPECT_TRUE(actions::click_commands(map.world, kind::kMindmapToggleCollapse, leaf, std::nullopt).empty());
  const auto commands = actions::click_commands(map.world, kind::kMindmapToggleCollapse, root, std::nullopt);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<SetComponent>(commands[0].value).component["collapsed"], true);
  EXPECT_TRUE(actions::click_commands(map.world, "no_such_action", root, std::nullopt).empty());
}

// With "auto" off, no layout will place the node, so its position must come from the number of
// siblings on that side. Two on the right give y = 2 * 90 = 180 and order 2; one on the left gives
// y = 90, with x mirrored to -230.
TEST(MindMapActions, AManualMapPlacesByTheFallbackOffsets) {
  MapWorld map;
  const EntityId root = map.node(R"("auto": false, "x": 0, "y": 0)");
  map.child(root, root, R"("side": "right", "order": 0)");
  map.child(root, root, R"("side": "right", "order": 1)");
  map.child(root, root, R"("side": "left", "order": 0)");
  const auto record = spawned_record(actions::spawn_child_under(map.world, root, Side::Right, false, 0));
  EXPECT_EQ(record["x"], 230.0);
  EXPECT_EQ(record["y"], 180.0);
  EXPECT_EQ(record["order"], 2);
  const auto up = spawned_record(actions::spawn_child_under(map.world, root, Side::Left, true, 1));
  EXPECT_EQ(up["x"], -230.0);
  EXPECT_EQ(up["y"], 90.0);
}

// The predicted place is where the layout puts the node once it exists, also for a sibling
// inserted before others.
TEST(MindMapActions, AnAutomaticMapPredictsTheLayoutsPlacement) {
  // A root at 1.5 times the base size, a wide first branch with a child, and one more branch
  // on each side; answers the root and the first branch.
  const auto build = [](MapWorld& map) {
    const EntityId root = map.node(R"("x": 40, "y": -10, "fontSize": 27)");
    const EntityId first = map.child(root, root, R"("side": "right", "order": 0, "width": 90, "height": 50)");
    map.child(root, root, R"("side": "right", "order": 1)");
    map.child(root, root, R"("side": "left", "order": 0)");
    map.child(root, first, R"("side": "right", "order": 0)");
    // The prediction starts from a map that is already laid out, as it would be when the user
    // clicks.
    layout::run_layout(map.world);
    return std::pair{root, first};
  };
  // Sibling and child are added from the first branch, the branch from the root. The sibling case
  // is the one that also has to move others.
  for (const auto& [action, on_root] : std::vector<std::pair<std::string_view, bool>>{
           {kind::kMindmapAddSibling, false}, {kind::kMindmapAddChild, false}, {kind::kMindmapAddBranch, true}}) {
    MapWorld map;
    const auto [root, first] = build(map);
    const auto commands = actions::click_commands(map.world, action, on_root ? root : first, std::nullopt);
    const auto record = spawned_record(commands);
    // The siblings' new orders are set before the layout runs. Without them the new node would
    // share its order with an existing sibling, and the comparison would not test the intended
    // place.
    for (const auto& command : commands) {
      if (const auto* set = std::get_if<SetComponent>(&command.value)) {
        ASSERT_TRUE(map.factory.set_on_entity(map.world, set->entity, set->component).has_value());
      }
    }
    const EntityId fresh = apply_spawn(map, commands);
    layout::run_layout(map.world);
    // Position from the layout against the position in the spawn record; half a unit is allowed
    // for rounding.
    EXPECT_NEAR(map.position(fresh).x, record["x"].get<float>(), 0.5f) << action;
    EXPECT_NEAR(map.position(fresh).y, record["y"].get<float>(), 0.5f) << action;
  }
}

// Covers the edges of reading a node back: a missing transform reads as position 0, 0, the depth
// is left out although the root was created with one, and an entity that is no node gives no
// record.
TEST(MindMapActions, NodeJsonAndChildren) {
  MapWorld map;
  const EntityId root = map.node(R"("title": "r", "zIndex": 4)");
  const EntityId child = map.child(root, root, R"("side": "right")");
  (void)map.world.remove<varkel_core::components::Transform>(child);
  const auto record = actions::node_json(map.world, child);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["x"], 0.0);
  EXPECT_EQ((*record)["y"], 0.0);
  EXPECT_FALSE(actions::node_json(map.world, root)->contains("zIndex"));
  EXPECT_FALSE(actions::node_json(map.world, map.world.spawn_empty()));
  const auto children = actions::children_of(map.world, root);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].first, child);
  // A parent that is not a node yields no commands, so nothing is spawned beneath it.
  EXPECT_TRUE(actions::spawn_child_under(map.world, map.world.spawn_empty(), std::nullopt, false, 0).empty());
}

// Below the root are a, b, the child of b and a second child of the root, which makes 4; below a
// are b and its child, which makes 2.
TEST(MindMapActions, DescendantCountCountsEachNodeOnceAndEndsOnALoop) {
  MapWorld map;
  const EntityId root = map.node();
  const EntityId a = map.child(root, root);
  const EntityId b = map.child(root, a);
  map.child(root, b);
  map.child(root, root);
  EXPECT_EQ(actions::descendant_count(map.world, root), 4u);
  EXPECT_EQ(actions::descendant_count(map.world, a), 2u);
  // a -> b -> a: a loop of inconsistent records.
  map.edit(a).parent = b;
  // The starting node is not counted when the loop leads back to it: from a there are b and its
  // child, and from b there are its child and a, so both give 2.
  EXPECT_EQ(actions::descendant_count(map.world, a), 2u);
  EXPECT_EQ(actions::descendant_count(map.world, b), 2u);
}

}  // namespace
}  // namespace varkel_plugin_mind_map
