// The descriptor's toolbar edits and handle modes, the node bounds provider's moves and
// resizes, and the mind-map tool.
#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_mind_map/bounds.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/descriptor.hpp>
#include <varkel_plugin_mind_map/tool.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using components::MindMapNode;
using components::Side;
using testing::MapWorld;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::TransformGesture;

// One clock for the whole run, so it outlives the descriptors and providers built on it. It is
// handed out as const and stands still, which keeps results independent of real time.
const varkel_base::clock::ManualClock& test_clock() {
  static const varkel_base::clock::ManualClock clock;
  return clock;
}

// The map is root, then a under it, then b under a; a second root and an entity without a node
// record stand beside it.
TEST(MindMapDescriptor, HandleModesOfSelections) {
  MapWorld m;
  const auto root = m.node();
  const auto a = m.child(root, root);
  const auto b = m.child(root, a);
  const auto other = m.node();
  const auto plain = m.world.spawn_empty();
  using Selection = std::vector<varkel_core::entity::EntityId>;
  EXPECT_EQ(handle_mode_for(m.world, Selection{}), std::nullopt);
  EXPECT_EQ(handle_mode_for(m.world, Selection{a}), kCornerHandles);
  // The root need not come first: its presence among nodes of its own map is enough for the full
  // set of handles.
  EXPECT_EQ(handle_mode_for(m.world, Selection{b, root, a}), kAllHandles);
  EXPECT_EQ(handle_mode_for(m.world, Selection{a, b}), kNoHandles);
  // Two roots belong to two maps, so having a root in the selection does not help.
  EXPECT_EQ(handle_mode_for(m.world, Selection{other, root}), kNoHandles);
  // One entity of another kind gives no answer at all, as an empty selection does. That differs
  // from kNoHandles, which is an answer: show none.
  EXPECT_EQ(handle_mode_for(m.world, Selection{a, plain}), std::nullopt);
}

TEST(MindMapDescriptor, ToolbarEditsApplyRootKeysToRootsOnly) {
  MapWorld m;
  const MindMapPluginDescriptor descriptor(test_clock());
  const auto root = m.node();
  const auto child = m.child(root, root);
  const std::vector<varkel_core::entity::EntityId> both{root, child};
  // The three keys describe a whole map, so the child in the selection must keep its own values.
  descriptor.update_selection(m.world, both,
                              Json{{"direction", "vertical"}, {"auto", false}, {"connectorStyle", "elbow"}});
  EXPECT_EQ(m.world.get<MindMapNode>(root)->direction, components::LayoutDirection::Vertical);
  EXPECT_FALSE(m.world.get<MindMapNode>(root)->auto_layout);
  EXPECT_EQ(m.world.get<MindMapNode>(child)->direction, components::LayoutDirection::Horizontal);
  // Leaving the child unmarked matters as much as leaving its values: a mark would report a change
  // that did not happen.
  EXPECT_FALSE(m.world.dirty.is_component_changed<MindMapNode>(child));

  // Cleared so that the mark checked below can come only from the second edit.
  m.world.dirty.clear();
  descriptor.update_selection(m.world, both, Json{{"shape", "rect"}, {"branchColor", ""}, {"direction", "up"}});
  // Shape and colour belong to single nodes, so they reach the child even with a root key in the
  // same patch.
  EXPECT_EQ(m.world.get<MindMapNode>(child)->shape, components::NodeShape::Rect);
  EXPECT_EQ(m.world.get<MindMapNode>(child)->branch_color, "#7C5CFF");
  EXPECT_TRUE(m.world.dirty.is_component_changed<MindMapNode>(child));

  const auto options = *descriptor.get_options(m.world, child);
  // The whole object is compared, so a missing or extra key fails too. The child reports its own
  // direction, auto and style, still the defaults, and not the values just given to the root.
  EXPECT_EQ(options["mindmap"], (Json{{"shape", "rect"}, {"branchColor", "#7C5CFF"}, {"side", nullptr},
                                     {"isRoot", false}, {"direction", "horizontal"}, {"auto", true},
                                     {"connectorStyle", "curved"}}));
  EXPECT_EQ(descriptor.get_capabilities(m.world, child), (Capabilities{Capability::Text}));
}

TEST(MindMapBounds, OnlyRootsAndManualNodesMove) {
  MapWorld m;
  const bounds::MindMapNodeBoundsProvider provider(test_clock());
  const auto root = m.node();
  const auto child = m.child(root, root);
  // Names a root and parent that the test does not create. It is not a root itself, and there is
  // no root node whose auto flag could free it.
  const auto stray = m.node(R"("root": 4294967999, "parent": 4294967999)");
  EXPECT_TRUE(provider.allow_translate(m.world, root));
  EXPECT_FALSE(provider.allow_translate(m.world, child));
  EXPECT_FALSE(provider.allow_translate(m.world, stray));
  // Only the root's flag is changed, yet the child becomes movable: a child's freedom is read from
  // its map's root.
  m.edit(root).auto_layout = false;
  EXPECT_TRUE(provider.allow_translate(m.world, child));
}

// A resize gesture is imitated by writing the scale and then finishing the transform. With scale 2
// the default font size of 18 becomes 36 and the 100 x 50 box becomes 200 x 100.
TEST(MindMapBounds, AResizeGoesIntoTheFontSize) {
  MapWorld m;
  const bounds::MindMapNodeBoundsProvider provider(test_clock());
  const auto root = m.node(R"("width": 100, "height": 50)");
  const auto huge = m.node(R"("fontSize": 3000)");
  for (const auto node : {root, huge}) {
    ASSERT_TRUE(m.world.patch<Transform>(node, [](Transform& t) { t.scale = {2, 2}; }));
    provider.finish_transform(m.world, node, TransformGesture::Resize);
    // The scale has to return to 1 once it is folded into the sizes, or the node would be drawn
    // enlarged twice.
    EXPECT_EQ(m.world.get<Transform>(node)->scale, (Vec2{1, 1}));
  }
  EXPECT_EQ(m.world.get<MindMapNode>(root)->font_size, 36);
  EXPECT_EQ(m.world.get<MindMapNode>(root)->width, 200);
  EXPECT_EQ(m.world.get<MindMapNode>(root)->height, 100);
  // 3000 doubled would be 6000, so the size stops at its upper limit of 4096.
  EXPECT_EQ(m.world.get<MindMapNode>(huge)->font_size, 4096);
}

TEST(MindMapBounds, ADragAcrossTheRootFlipsTheSubtreeOfAManualMap) {
  MapWorld m;
  const bounds::MindMapNodeBoundsProvider provider(test_clock());
  const auto root = m.node(R"("auto": false)");
  // The dragged node starts right of the root and has a child of its own, 210 further out.
  const auto node = m.child(root, root, R"("side": "right", "x": 250, "y": 0)");
  const auto below = m.child(root, node, R"("side": "right", "x": 460, "y": 30)");
  const auto near = m.child(root, root, R"("side": "right", "x": 1, "y": 90)");
  // Dragged 200 to the left of the root.
  ASSERT_TRUE(m.world.patch<Transform>(node, [](Transform& t) { t.position = {-200, 0}; }));
  provider.finish_transform(m.world, node, TransformGesture::MoveOrRotate);
  EXPECT_EQ(m.world.get<MindMapNode>(node)->side, Side::Left);
  EXPECT_EQ(m.world.get<MindMapNode>(below)->side, Side::Left);
  // The child is mirrored about the dragged node's new place: 460 is 660 to the right of -200, so
  // it lands 660 to the left, at -860. Its y stays.
  EXPECT_EQ(m.position(below), (Vec2{-860, 30}));
  // Within 1 of the root: nothing changes.
  provider.finish_transform(m.world, near, TransformGesture::MoveOrRotate);
  EXPECT_EQ(m.world.get<MindMapNode>(near)->side, Side::Right);
}

TEST(MindMapTool, AClickOrTheSpawnOptionPlacesAMapAndSelects) {
  varkel_core::testing::ToolHarness<tool::MindMapTool> h;
  // A press alone places the map; no release is sent.
  const auto response = h.at(30, 40, varkel_core::tools::tool_input::PointerDown{});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  EXPECT_EQ(response.spawn_requests[0].components, tool::build_components(30, 40));
  EXPECT_TRUE(response.spawn_requests[0].enter_interactive);
  EXPECT_EQ(response.switch_tool, std::string(varkel_core::tools::kSelectTool));
  // The second component is the node's record. Without root and parent the new node is a root, and
  // without a font size it takes the default.
  const Json& record = response.spawn_requests[0].components[1];
  EXPECT_FALSE(record.contains("root") || record.contains("parent") || record.contains("fontSize"));

  // An update with no spawn option set must place nothing, or a map would appear in each frame.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
  h.tool.apply_options(Json{{"spawn", true}});
  // With no pointer position to go by, the map goes to the camera's position.
  h.input.camera_position = {-5, 6};
  const auto spawned = h.tool.update(h.ctx);
  ASSERT_EQ(spawned.spawn_requests.size(), 1u);
  EXPECT_EQ(spawned.spawn_requests[0].components, tool::build_components(-5, 6));
  // The option works once: the update before used it up, so this one asks for nothing.
  EXPECT_TRUE(h.tool.update(h.ctx).spawn_requests.empty());
}

}  // namespace
}  // namespace varkel_plugin_mind_map
