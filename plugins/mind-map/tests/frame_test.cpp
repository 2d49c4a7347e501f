// The plugin's frame update: labels, bodies, hiding under collapsed nodes, orphans and the
// quick exit of a settled board.
#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_mind_map/renderer.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using components::MindMapHidden;
using testing::MapWorld;
using varkel_core::components::BoundingBox;
using varkel_core::components::Follower;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;
using varkel_plugin_text::components::TextLayoutSignature;

struct Frame : MapWorld {
  renderer::MindMapPlugin plugin;
  void update() {
    plugin.update_world(world, {}, 0);
  }
  // A frame, then the marks cleared as the host clears them at a frame's end.
  void settle() {
    update();
    world.dirty.clear();
  }
};

TEST(MindMapFrame, BodiesFollowShapeSizeAndScale) {
  struct Case {
    const char* record;
    float radius;
    float stroke;
  };
  const Case cases[] = {
      {R"("shape": "rect", "width": 200, "height": 100)", 14, 4},
      {R"("width": 100, "height": 60)", 18, 2.7f},
      {R"("width": 100, "height": 60, "fontSize": 9)", 9, 2},
      {R"("shape": "square", "width": 100, "height": 60)", 2, 2.7f},
  };
  for (const Case& c : cases) {
    Frame f;
    const auto node = f.node(c.record);
    f.update();
    const auto& geometry = *f.world.get<Geometry>(node);
    EXPECT_EQ(geometry.kind, ShapeKind::RoundedRect) << c.record;
    EXPECT_FLOAT_EQ(geometry.c, c.radius) << c.record;
    EXPECT_FLOAT_EQ(f.world.get<Stroke>(node)->width, c.stroke) << c.record;
  }
  Frame f;
  const auto none = f.node(R"("shape": "none", "branchColor": "#22C55E")");
  const auto tinted = f.node(R"("branchColor": "#22C55E")");
  f.update();
  EXPECT_EQ(f.world.get<Fill>(none)->color.a, 0.0f);
  EXPECT_EQ(f.world.get<Stroke>(none)->width, 0.0f);
  EXPECT_NE(f.world.get<Geometry>(none), nullptr);
  const auto rgb = node_upkeep::parse_rgb("#22C55E");
  EXPECT_EQ(f.world.get<Fill>(tinted)->color,
            (varkel_plugin_shape_element::components::ShapeColor{0.84f + 0.16f * rgb[0], 0.84f + 0.16f * rgb[1],
                                                                  0.84f + 0.16f * rgb[2], 1.0f}));
}

TEST(MindMapFrame, LabelsCarryTheTitleAtTheNodesSizeWithoutOwnFontSizes) {
  Frame f;
  const auto root = f.node(R"("title": "Plan", "width": 120, "height": 60)");
  f.update();
  const auto& label = *f.world.get<TextBoxContent>(root);
  EXPECT_EQ(label.content.to_plain_text(), "Plan");
  EXPECT_FLOAT_EQ(label.width, 120 - 44);
  EXPECT_FLOAT_EQ(*label.height, 60 - 20);
  EXPECT_FLOAT_EQ(label.fontSize, 18);
  EXPECT_TRUE(label.centered);
  EXPECT_NE(f.world.get<components::MindMapInitialHeightValidation>(root), nullptr);
  EXPECT_NE(f.world.get<varkel_plugin_text::components::OwnerManagedTextBoxHeight>(root), nullptr);

  // Pasted styled text: its spans lose their sizes; the text stays.
  auto* edited = f.world.get_mut<TextBoxContent>(root);
  edited->content.blocks[0].spans[0].style.fontSize = 40.0f;
  edited->needsLayout = false;
  f.world.dirty.mark_component_changed<TextBoxContent>(root);
  f.update();
  EXPECT_FALSE(f.world.get<TextBoxContent>(root)->content.blocks[0].spans[0].style.fontSize);
  EXPECT_TRUE(f.world.get<TextBoxContent>(root)->needsLayout);

  // A label being typed into is never overwritten by the stored title.
  edited = f.world.get_mut<TextBoxContent>(root);
  edited->isEditing = true;
  edited->set_text("Plan B");
  f.world.dirty.mark_component_changed<TextBoxContent>(root);
  f.update();
  EXPECT_EQ(f.world.get<TextBoxContent>(root)->content.to_plain_text(), "Plan B");
}

TEST(MindMapFrame, CollapseHidesAndExpandLaysLabelsOutAgain) {
  Frame f;
  const auto root = f.node();
  const auto a = f.child(root, root, R"("title": "a")");
  const auto b = f.child(root, a, R"("title": "b")");
  f.settle();
  EXPECT_EQ(f.world.get<Follower>(b)->leader, a);
  EXPECT_EQ(f.world.get<Follower>(root), nullptr);
  // Pieces a layout made for b's label.
  const auto run = f.world.spawn_empty();
  ASSERT_TRUE(f.world.insert(b, TextBoxLinks{{run}, {}, {}, {}, {}, {}, {}}).has_value());
  ASSERT_TRUE(f.world.insert(b, TextLayoutSignature{1, 2}).has_value());

  f.edit(a).collapsed = true;
  f.world.dirty.mark_component_changed<components::MindMapNode>(a);
  f.update();
  EXPECT_NE(f.world.get<MindMapHidden>(b), nullptr);
  EXPECT_EQ(f.world.get<BoundingBox>(b), nullptr);
  EXPECT_FALSE(f.world.contains(run));
  EXPECT_TRUE(f.world.get<TextBoxLinks>(b)->textRuns.empty());
  EXPECT_NE(f.world.get<TextBoxContent>(b), nullptr);
  EXPECT_TRUE(f.world.dirty.all_changed);
  EXPECT_EQ(f.world.get<MindMapHidden>(a), nullptr);

  f.world.dirty.clear();
  f.edit(a).collapsed = false;
  f.world.dirty.mark_component_changed<components::MindMapNode>(a);
  f.update();
  EXPECT_EQ(f.world.get<MindMapHidden>(b), nullptr);
  EXPECT_NE(f.world.get<BoundingBox>(b), nullptr);
  EXPECT_EQ(f.world.get<TextLayoutSignature>(b), nullptr);
  EXPECT_TRUE(f.world.get<TextBoxContent>(b)->needsLayout);
  EXPECT_TRUE(f.world.dirty.is_component_changed<TextBoxContent>(b));
}

TEST(MindMapFrame, OrphansGoAtTheNextFullPassButChildrenOfAPlaceholderStay) {
  Frame f;
  const auto root = f.node();
  const auto a = f.child(root, root);
  const auto b = f.child(root, a);
  const auto waiting = f.world.placeholder_for_synced(varkel_core::entity::SyncedId{77});
  const auto early = f.child(root, waiting);
  f.settle();
  ASSERT_TRUE(f.world.despawn(a).has_value());
  f.update();
  EXPECT_FALSE(f.world.contains(b));
  EXPECT_TRUE(f.world.contains(root));
  EXPECT_TRUE(f.world.contains(early));
}

TEST(MindMapFrame, ASettledBoardIsLeftAlone) {
  Frame empty;
  empty.update();
  EXPECT_TRUE(empty.plugin.settled());

  Frame f;
  const auto root = f.node();
  f.settle();
  EXPECT_TRUE(f.plugin.settled());
  f.update();
  EXPECT_TRUE(f.world.dirty.is_empty());
  // A change elsewhere leaves the nodes alone; a node's own change runs the pass.
  const auto other = f.world.spawn_empty();
  ASSERT_TRUE(f.world.insert(other, varkel_core::components::Transform{}).has_value());
  f.world.dirty.clear();
  f.world.dirty.mark_component_changed<varkel_core::components::Transform>(other);
  f.update();
  EXPECT_FALSE(f.world.dirty.is_component_changed<Geometry>(root));
  f.edit(root).shape = components::NodeShape::Rect;
  f.world.dirty.mark_component_changed<components::MindMapNode>(root);
  f.update();
  EXPECT_TRUE(f.world.dirty.is_component_changed<Geometry>(root));
}

}  // namespace
}  // namespace varkel_plugin_mind_map
