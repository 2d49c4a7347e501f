// The controls beside a map's nodes and the badges of collapsed nodes: which are shown at
// which zoom, where they sit, what they ask for, and the badges' counts, colours and sizes.
#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_mind_map/hover.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using components::MindMapCollapseBadge;
using hover::MindMapHoverSystem;
using testing::MapWorld;
using varkel_core::entity::EntityId;
using varkel_core::Vec2;
using varkel_core::click_action::ClickAction;
using varkel_core::components::runtime_resources::CameraViewport;
using varkel_core::hovered::HoveredEntity;

struct HoverBoard : MapWorld {
  MindMapHoverSystem system;
  varkel_core::preview::PreviewState preview;

  void frame(std::optional<EntityId> hovered, Vec2 pointer, float zoom = 1.0f) {
    world.insert_resource(CameraViewport::from_view({0.0f, 0.0f}, 800.0f, 600.0f, zoom));
    world.insert_resource(HoveredEntity{hovered, pointer, zoom});
    system.update(world, preview);
  }
  // Each control's action kind, "side" and position, in build order.
  [[nodiscard]] std::vector<std::tuple<std::string, std::string, Vec2>> shown(const std::vector<EntityId>& list) const {
    std::vector<std::tuple<std::string, std::string, Vec2>> out;
    for (const EntityId control : list) {
      const auto& action = world.get<ClickAction>(control)->event;
      const auto side = action.payload.value_or(Json::object()).value("side", std::string());
      out.emplace_back(action.name, side, position(control));
    }
    return out;
  }
  [[nodiscard]] std::vector<std::pair<std::string, components::Side>> badges() const {
    std::vector<std::pair<std::string, components::Side>> out;
    world.each<MindMapCollapseBadge>([&](EntityId badge, const MindMapCollapseBadge& at) {
      out.emplace_back(world.get<varkel_plugin_text::components::TextBoxContent>(badge)->content.to_plain_text(),
                       at.side);
    });
    return out;
  }
  using Json = varkel_base::json::Json;
};

// A node of the map that moves takes its collapse control along; the other controls stay the
// entities they were, and a control that is no longer wanted goes with its bars.
TEST(MindMapHover, MapControlsFollowTheirNodesAndTheOthersStay) {
  HoverBoard b;
  const EntityId root = b.node(R"("x": 0, "y": 0, "width": 100, "height": 40)");
  const EntityId branch = b.child(root, root, R"("side": "right", "x": 300, "y": 0, "width": 100, "height": 40)");
  const EntityId leaf = b.child(root, branch, R"("side": "right", "x": 600, "y": 0)");
  b.frame(root, {0.0f, 0.0f});
  const auto before = b.system.map_controls();
  ASSERT_EQ(before.size(), 2u);  // the root's and the branch's, right of each

  (void)b.world.patch<varkel_core::components::Transform>(branch, [](auto& t) { t.position = {300, 90}; });
  b.frame(root, {0.0f, 0.0f});
  const auto after = b.system.map_controls();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_FALSE(b.world.contains(before[1]));
  EXPECT_NEAR(b.position(after[1]).y, 90.0f, 1e-3f);

  // Without its child the branch needs no control: it goes, bars and all.
  (void)b.world.despawn(leaf);
  b.frame(root, {0.0f, 0.0f});
  EXPECT_EQ(b.system.map_controls(), std::vector<EntityId>{before[0]});
  std::size_t bars = 0;
  b.world.each<varkel_core::components::Parent>([&](EntityId, const varkel_core::components::Parent& parent) {
    if (parent.entity == after[1]) ++bars;
  });
  EXPECT_EQ(bars, 0u);
}

TEST(MindMapHover, ARootWithRightChildrenOnly) {
  HoverBoard b;
  const EntityId root = b.node(R"("x": 0, "y": 0, "width": 100, "height": 40)");
  b.child(root, root, R"("side": "right", "x": 300, "y": 0)");
  b.frame(root, {0.0f, 0.0f});
  // The badge is 13 px at zoom 1: a collapse control at 50 + 3.6 + 6.5.
  const auto map = b.shown(b.system.map_controls());
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(std::get<0>(map[0]), "mindmap_toggle_collapse");
  EXPECT_NEAR(std::get<2>(map[0]).x, 60.1f, 1e-3f);
  const auto plus = b.shown(b.system.node_controls());
  ASSERT_EQ(plus.size(), 2u);
  EXPECT_EQ(std::get<1>(plus[0]), "right");
  EXPECT_NEAR(std::get<2>(plus[0]).x, 50.0f + 3.6f + 13.0f + 3.6f + 11.0f, 1e-3f) << "beyond the collapse control";
  EXPECT_EQ(std::get<1>(plus[1]), "left");
  EXPECT_NEAR(std::get<2>(plus[1]).x, -(50.0f + 3.6f + 11.0f), 1e-3f);
  EXPECT_EQ(std::get<0>(plus[1]), "mindmap_add_branch");

  // The same pointer and map keep the same entities.
  const auto before = b.system.node_controls();
  b.frame(root, {1.0f, 0.0f});
  EXPECT_EQ(b.system.node_controls(), before);

  // Zoomed out: nothing shown.
  b.frame(root, {0.0f, 0.0f}, 0.3f);
  EXPECT_TRUE(b.system.map_controls().empty());
  EXPECT_TRUE(b.system.node_controls().empty());
}

TEST(MindMapHover, CollapsedNodesShowBadgesAndNoControlsOnTheirSides) {
  HoverBoard b;
  const EntityId root = b.node(R"("x": 0, "y": 0, "width": 100, "height": 40, "collapsed": true)");
  const EntityId right = b.child(root, root, R"("side": "right", "collapsed": true)");
  b.child(root, right, R"("side": "right")");
  b.child(root, right, R"("side": "right")");
  b.child(root, root, R"("side": "left")");
  // Under the folded root (the frame update marks it so).
  ASSERT_TRUE(b.world.insert(right, components::MindMapHidden{}).has_value());
  hover::reconcile_collapse_badges(b.world);
  EXPECT_EQ(b.badges(), (std::vector<std::pair<std::string, components::Side>>{{"3", components::Side::Right},
                                                                              {"1", components::Side::Left}}));
  b.frame(root, {0.0f, 0.0f});
  EXPECT_TRUE(b.system.map_controls().empty());
  EXPECT_TRUE(b.system.node_controls().empty());

  // Unfolded, the child's own badge counts all its descendants, and the child gets no "+".
  b.edit(root).collapsed = false;
  (void)b.world.remove<components::MindMapHidden>(right);
  b.child(root, b.child(root, right, R"("side": "right")"), R"("side": "right")");
  hover::reconcile_collapse_badges(b.world);
  EXPECT_EQ(b.badges(), (std::vector<std::pair<std::string, components::Side>>{{"4", components::Side::Right}}));
  b.frame(right, b.position(right));
  EXPECT_TRUE(b.system.node_controls().empty());
  // Badges stay when zoomed out.
  b.frame(right, b.position(right), 0.3f);
  EXPECT_EQ(b.badges().size(), 1u);
}

TEST(MindMapHover, ASmallNodeGetsNoPlusControls) {
  HoverBoard b;
  const EntityId root = b.node(R"("width": 100, "height": 20)");
  b.frame(root, {0.0f, 0.0f});
  EXPECT_TRUE(b.system.node_controls().empty());
}

TEST(MindMapHover, BadgeSizeFollowsTheZoom) {
  EXPECT_NEAR(hover::badge_size(1.0f), 13.0f, 1e-4f);
  EXPECT_NEAR(hover::badge_size(0.1f), 70.0f, 1e-3f);
  HoverBoard b;
  const EntityId root = b.node(R"("width": 100, "height": 40, "collapsed": true)");
  b.child(root, root, R"("side": "right")");
  hover::reconcile_collapse_badges(b.world);
  b.frame(std::nullopt, {500.0f, 500.0f}, 0.1f);
  b.world.each<MindMapCollapseBadge, varkel_core::components::Transform>(
      [](EntityId, const MindMapCollapseBadge&, const varkel_core::components::Transform& t) {
        EXPECT_NEAR(t.scale.x, 70.0f / 22.0f, 1e-4f);
        EXPECT_NEAR(t.position.x, 50.0f + 7.0f + 35.0f, 1e-3f);
      });
}

TEST(MindMapHover, AKeptBadgeTakesTheNewBranchColour) {
  HoverBoard b;
  const EntityId root = b.node(R"("collapsed": true, "branchColor": "#ff0000")");
  b.child(root, root, R"("side": "right")");
  hover::reconcile_collapse_badges(b.world);
  b.edit(root).branch_color = "#0000ff";
  hover::reconcile_collapse_badges(b.world);
  std::size_t seen = 0;
  b.world.each<MindMapCollapseBadge, varkel_plugin_shape_element::components::Fill>(
      [&](EntityId, const MindMapCollapseBadge&, const varkel_plugin_shape_element::components::Fill& fill) {
        ++seen;
        EXPECT_EQ(fill.color, (varkel_plugin_shape_element::components::ShapeColor{0.0f, 0.0f, 1.0f, 1.0f}));
      });
  EXPECT_EQ(seen, 1u);
}

}  // namespace
}  // namespace varkel_plugin_mind_map
