// The plugin's frame update: labels, bodies, hiding under collapsed nodes, orphans and the
// quick exit of a settled board.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_mind_map/connectors.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>
#include <varkel_plugin_mind_map/render_plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using components::MindMapHidden;
using testing::MapWorld;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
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
  // The generated roboto faces: labels are laid out and the map settles, so that a frame after
  // an edit takes the partial pass.
  void with_fonts() {
    auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
    ASSERT_TRUE(fonts.has_value());
    varkel_plugin_text_element::font_loading::share_with_world(
        world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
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

// With fonts: a node read from a record grows to its label's first layout, once.
TEST(MindMapFrame, ALoadedNodeGrowsToItsFirstLayout) {
  auto fonts = varkel_plugin_text::local_fonts::read_font(varkel_base::testing::build_path("asset-root"), "roboto");
  ASSERT_TRUE(fonts.has_value());
  Frame f;
  varkel_plugin_text_element::font_loading::share_with_world(
      f.world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  const auto node = f.node(R"("title": "A title that wraps")");
  for (int frame = 0; frame < 4; ++frame) f.settle();
  EXPECT_GT(f.world.get<components::MindMapNode>(node)->height, 60.0f);
  EXPECT_EQ(f.world.get<components::MindMapInitialHeightValidation>(node), nullptr);
  EXPECT_TRUE(f.plugin.settled());
}

// Everything a frame keeps on a node, to compare two worlds built alike.
std::string node_state(const VoskWorld& world, EntityId node) {
  const auto& value = *world.get<components::MindMapNode>(node);
  const auto* label = world.get<TextBoxContent>(node);
  const auto* geometry = world.get<Geometry>(node);
  return fmt::format("{} {} {} {} {} {} {} {}", value.title, value.width, value.height,
                     world.get<varkel_core::components::Transform>(node)->position.x,
                     world.get<varkel_core::components::Transform>(node)->position.y,
                     label != nullptr ? label->content.to_plain_text() : "-", geometry != nullptr ? geometry->a : -1,
                     world.get<MindMapHidden>(node) != nullptr);
}

// Each connector's shape and box by the node it leads to.
std::map<std::uint64_t, std::string> connector_states(const VoskWorld& world) {
  std::map<std::uint64_t, std::string> out;
  world.each<connectors::MindMapConnector>([&](EntityId connector, const connectors::MindMapConnector& c) {
    std::string shape;
    if (const auto* line = world.get<connectors::LineGeometry>(connector)) {
      shape = fmt::format("curve {} {} {} {}", line->start.x, line->start.y, line->end.x, line->end.y);
    } else if (const auto* path = world.get<connectors::PolylineGeometry>(connector)) {
      for (const auto& p : path->points) shape += fmt::format("{},{} ", p.x, p.y);
    }
    const auto* box = world.get<varkel_core::components::BoundingBox>(connector);
    out.emplace(c.node.to_bits(), box != nullptr ? fmt::format("{} [{} {}]", shape, box->min.x, box->max.y) : shape);
  });
  return out;
}

// A frame after one edit visits that node and lays its map out, and reshapes only the
// connectors near what moved; the result is the full pass's. A taller node moves many nodes
// (their connectors share one gathering of the node boxes); a wider leaf moves one (its
// connectors look up the boxes the plugin keeps).
TEST(MindMapFrame, AFrameAfterOneEditEqualsAFullPass) {
  struct Case {
    std::size_t node;
    const char* title;
    std::optional<float> width;
    std::optional<float> height;
  };
  for (const Case& c : {Case{4, "a much longer title", std::nullopt, 90.0f}, Case{37, "n37", 180.0f, std::nullopt}}) {
    SCOPED_TRACE(c.node);
    const auto build = [](Frame& f) {
      std::vector<EntityId> nodes{f.node(R"("title": "root")")};
      for (int i = 1; i < 40; ++i) {
        const EntityId parent = nodes[static_cast<std::size_t>((i - 1) / 3)];
        nodes.push_back(f.child(nodes[0], parent, fmt::format(R"("title": "n{}", "side": "{}", "collapsed": {})", i,
                                                              i % 2 == 0 ? "left" : "right", i == 7 ? "true" : "false")));
      }
      return nodes;
    };
    Frame partial;
    Frame full;
    partial.with_fonts();
    full.with_fonts();
    const auto nodes = build(partial);
    build(full);
    for (int frame = 0; frame < 3; ++frame) partial.settle(), full.settle();
    std::vector<std::string> before;
    for (const EntityId node : nodes) before.push_back(node_state(partial.world, node));
    for (Frame* f : {&partial, &full}) {
      f->edit(nodes[c.node]).title = c.title;
      if (c.width) f->edit(nodes[c.node]).width = *c.width;
      if (c.height) f->edit(nodes[c.node]).height = *c.height;
      f->world.dirty.mark_component_changed<components::MindMapNode>(nodes[c.node]);
    }
    partial.update();
    full.plugin = renderer::MindMapPlugin();  // knows nothing: a full pass
    full.update();
    std::vector<std::string> after;
    for (const EntityId node : nodes) after.push_back(node_state(partial.world, node));
    EXPECT_NE(after, before);
    for (const EntityId node : nodes) EXPECT_EQ(node_state(partial.world, node), node_state(full.world, node));
    EXPECT_EQ(connector_states(partial.world), connector_states(full.world));
    EXPECT_EQ(connector_states(partial.world).size(), nodes.size() - 1);

    // An idle frame afterwards records nothing.
    partial.world.dirty.clear();
    const auto marks = partial.world.dirty.marks();
    partial.update();
    EXPECT_EQ(partial.world.dirty.marks(), marks);
  }
}

// A child of a hand-placed map moved behind another node: the frame reshapes its connector
// around that node, as a full pass does, from the node boxes the plugin keeps.
TEST(MindMapFrame, AConnectorReshapedAfterAMoveStillAvoidsTheNodesNearIt) {
  const auto build = [](Frame& f) {
    const EntityId root = f.node(R"("title": "root", "auto": false)");
    const EntityId child = f.child(root, root, R"("title": "c", "side": "right", "x": 300, "y": 40)");
    (void)f.child(root, root, R"("title": "o", "side": "right", "x": 150, "y": 60, "width": 40, "height": 100)");
    return child;
  };
  Frame partial;
  Frame full;
  partial.with_fonts();
  full.with_fonts();
  const EntityId child = build(partial);
  build(full);
  for (int frame = 0; frame < 3; ++frame) partial.settle(), full.settle();
  const auto moved = [&](Frame& f) {
    (void)f.world.patch<varkel_core::components::Transform>(child, [](auto& t) { t.position = {300, 80}; });
  };
  moved(partial);
  moved(full);
  partial.update();
  full.plugin = renderer::MindMapPlugin();
  full.update();
  const auto shapes = connector_states(partial.world);
  EXPECT_EQ(shapes, connector_states(full.world));
  // Routed around the node in the way: a polyline, not the direct curve.
  EXPECT_FALSE(shapes.at(child.to_bits()).starts_with("curve")) << shapes.at(child.to_bits());
}

}  // namespace
}  // namespace varkel_plugin_mind_map
