// The "mindmap.node" record read and written, its colour parser and its paste references.
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_mind_map/factory.hpp>
#include <varkel_plugin_mind_map/node_upkeep.hpp>

namespace varkel_plugin_mind_map {
namespace {

using components::MindMapNode;
using components::NodeShape;
using components::Side;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The result is dereferenced unchecked, so the text must be valid JSON.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct Records {
  VoskWorld world;
  factory::MindMapNodeFactory factory;

  // Reads the record onto a new entity and returns it even when the factory refuses, after
  // reporting the record's text.
  EntityId read(std::string_view record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, parse(record)).has_value()) << record;
    return entity;
  }
  // The entity must carry a MindMapNode, since the pointer is not checked.
  const MindMapNode& node(EntityId entity) const { return *world.get<MindMapNode>(entity); }
};

TEST(MindMapRecord, ARecordWithoutRootMakesARootWithItsComponents) {
  Records r;
  const EntityId root = r.read(R"({"type": "mindmap.node", "title": "Plan", "x": 5, "y": 7})");
  const MindMapNode& node = r.node(root);
  // A root names itself as root and has no parent, so code that groups nodes by root finds it
  // together with its children.
  EXPECT_EQ(node.root, root);
  EXPECT_FALSE(node.parent);
  EXPECT_EQ(node.title, "Plan");
  EXPECT_EQ(r.world.get<Transform>(root)->position, (varkel_core::Vec2{5, 7}));
  EXPECT_NE(r.world.get<ElementMarker>(root), nullptr);
  EXPECT_EQ(r.world.get<EntityType>(root)->kind, "mindmap-node");
  EXPECT_NE(r.world.get<varkel_core::components::SkipTextScaleBake>(root), nullptr);
  EXPECT_NE(r.world.get<varkel_core::components::NoRotation>(root), nullptr);
  // The box is relative to the node's centre: half of the default 60 by 42, without the position
  // 5, 7.
  EXPECT_EQ(r.world.get<BoundingBox>(root)->min, (varkel_core::Vec2{-30, -21}));
  EXPECT_EQ(r.world.get<ZIndex>(root)->value, 0);

  // A direct child names the same entity twice, as root and as parent. The doubled braces are
  // fmt's escape for plain ones.
  const EntityId child = r.read(fmt::format(R"({{"type": "mindmap.node", "root": {0}, "parent": {0}, "side": "left"}})",
                                            root.to_bits()));
  EXPECT_EQ(r.node(child).parent, root);
  EXPECT_EQ(r.node(child).side, Side::Left);
  // Only the root carries the marker of a board element. The factory also has to refuse the
  // automatic marking of a child, or the child would get the marker by that way.
  EXPECT_EQ(r.world.get<ElementMarker>(child), nullptr);
  EXPECT_FALSE(r.factory.should_auto_mark_element(r.world, child));
  EXPECT_TRUE(r.factory.should_auto_mark_element(r.world, root));
  // Despawning the root has to take its child along, as the child's root and parent would
  // otherwise name a gone entity.
  EXPECT_EQ(r.factory.linked_entities_on_despawn(r.world, root), std::vector<EntityId>{child});
}

// Each malformed value falls back to its key's default; sizes are kept sane.
TEST(MindMapRecord, ValuesReadAsTheTableSays) {
  // The defaults are the values expected for a key that is absent or refused, so a row names just
  // what differs. The fields are positional: a row that expects another width has to repeat those
  // before it.
  struct Case {
    std::string_view record;
    float font_size = 18;
    std::string_view colour = "#7C5CFF";
    NodeShape shape = NodeShape::Rounded;
    bool automatic = true;
    float width = 60;
    float height = 42;
  };
  // Two kinds of bad value are kept apart. Zero, negative or non-numeric font sizes give 18, while
  // 2 and 10000 are moved to the limits 6 and 4096. Widths and heights below 1 become 1, but 1e300
  // and 2e39, beyond the largest float of about 3.4e38, give the defaults. Shape names must match
  // in case.
  const Case cases[] = {
      {R"({"fontSize": 0})"},
      {R"({"fontSize": -5})"},
      {R"({"fontSize": "x"})"},
      {R"({"fontSize": 2})", 6},
      {R"({"fontSize": 10000})", 4096},
      {R"({"branchColor": ""})"},
      {R"({"branchColor": "#112233"})", 18, "#112233"},
      {R"({"shape": "hexagon"})"},
      {R"({"shape": "Rect"})"},
      {R"({"shape": "square"})", 18, "#7C5CFF", NodeShape::Square},
      {R"({"auto": "yes"})"},
      {R"({"auto": false})", 18, "#7C5CFF", NodeShape::Rounded, false},
      {R"({"width": -5, "height": 0.25})", 18, "#7C5CFF", NodeShape::Rounded, true, 1, 1},
      {R"({"width": 1e300, "height": 2e39})", 18, "#7C5CFF", NodeShape::Rounded, true, 60, 42},
      {R"({"width": 250, "height": 80})", 18, "#7C5CFF", NodeShape::Rounded, true, 250, 80},
  };
  for (const Case& c : cases) {
    // A new world for each row, so nothing carries over from the row before.
    Records r;
    const EntityId e = r.read(c.record);
    const MindMapNode& node = r.node(e);
    EXPECT_EQ(node.font_size, c.font_size) << c.record;
    EXPECT_EQ(node.branch_color, c.colour) << c.record;
    EXPECT_EQ(node.shape, c.shape) << c.record;
    EXPECT_EQ(node.auto_layout, c.automatic) << c.record;
    EXPECT_EQ(node.width, c.width) << c.record;
    EXPECT_EQ(node.height, c.height) << c.record;
    EXPECT_EQ(node.direction, components::LayoutDirection::Horizontal) << c.record;
    const auto* box = r.world.get<BoundingBox>(e);
    // The box is built from the sizes, so a negative or infinite one that slipped through would
    // show here as a box turned inside out or without end.
    EXPECT_TRUE(box->min.x <= box->max.x && std::isfinite(box->max.x) && std::isfinite(box->max.y)) << c.record;
  }
}

TEST(MindMapRecord, PositionDirectionOrderAndZ) {
  Records r;
  // The array wins over x and y even when it is short, and its missing second number reads as 0.
  // The order is 2^32 + 2, of which the low 32 bits, 2, are kept.
  const EntityId a = r.read(R"({"position": [10], "x": 99, "y": 99, "direction": "diagonal", "order": 4294967298,
                                "zIndex": 3, "collapsed": "yes", "connectorStyle": "elbow"})");
  EXPECT_EQ(r.world.get<Transform>(a)->position, (varkel_core::Vec2{10, 0}));
  EXPECT_EQ(r.node(a).direction, components::LayoutDirection::Horizontal);
  EXPECT_EQ(r.node(a).order, 2);
  // The text "yes" is not a boolean, so the default false stands.
  EXPECT_FALSE(r.node(a).collapsed);
  EXPECT_EQ(r.node(a).connector_style, components::ConnectorStyle::Elbow);
  EXPECT_EQ(r.world.get<ZIndex>(a)->value, 3);

  // A node that already has a transform keeps its position.
  ASSERT_TRUE(r.factory.set_on_entity(r.world, a, parse(R"({"x": 500, "y": 600})")).has_value());
  EXPECT_EQ(r.world.get<Transform>(a)->position, (varkel_core::Vec2{10, 0}));

  // A gone entity: the first insert's message.
  const EntityId gone = r.world.spawn_empty();
  ASSERT_TRUE(r.world.despawn(gone).has_value());
  const auto refused = r.factory.add_to_entity(r.world, gone, parse("{}"));
  ASSERT_FALSE(refused.has_value());
  // The prefix shows that the transform is inserted before the other components. The text after it
  // comes from the world and is left open.
  EXPECT_TRUE(refused.error().text.starts_with("Failed to insert transform: ")) << refused.error().text;
}

// The whole record is compared, so an extra key fails as well as a missing one. The unknown key
// "vertical" is dropped, and values left out of the input are written with their defaults.
TEST(MindMapRecord, TheWriterGivesTheRecordBack) {
  Records r;
  const EntityId root = r.read(R"({"title": "A", "x": 1, "y": 2, "vertical": 1, "direction": "vertical"})");
  const Json written = *r.factory.to_value(r.world, root);
  // A root is written with its own id as "root" and without "parent" or "side". Its z index of 0
  // is left out too, while the child's 7 below is written.
  EXPECT_EQ(written, parse(fmt::format(R"({{"type": "mindmap.node", "title": "A", "root": {}, "order": 0,
      "collapsed": false, "branchColor": "#7C5CFF", "shape": "rounded", "width": 60, "height": 42, "fontSize": 18,
      "x": 1, "y": 2, "direction": "vertical", "auto": true, "connectorStyle": "curved"}})",
                                       root.to_bits())));
  const EntityId child = r.read(fmt::format(R"({{"root": {0}, "parent": {0}, "side": "down", "zIndex": 7}})",
                                            root.to_bits()));
  const Json child_record = *r.factory.to_value(r.world, child);
  EXPECT_EQ(child_record["parent"], root.to_bits());
  EXPECT_EQ(child_record["side"], "down");
  EXPECT_EQ(child_record["zIndex"], 7);
  // Read back, the record gives the same node.
  const EntityId copy = r.read(child_record.dump());
  EXPECT_EQ(r.node(copy), r.node(child));

  const EntityId bare = r.world.spawn_empty();
  // An entity without a node gives no record instead of one full of defaults.
  EXPECT_FALSE(r.factory.to_value(r.world, bare));
}

TEST(MindMapRecord, ParseRgbReadsThreeOrSixDigitsOrFallsBackWhole) {
  // Close to the default colour #7C5CFF but not equal to it: 0x7C / 255 is about 0.486, not 0.49.
  const std::array<float, 3> fallback{0.49f, 0.36f, 1.0f};
  // Outer spaces and repeated "#" are dropped, and each of three digits is doubled: a becomes aa,
  // which is 170.
  EXPECT_EQ(node_upkeep::parse_rgb(" ##abc "), (std::array<float, 3>{170 / 255.0f, 187 / 255.0f, 204 / 255.0f}));
  EXPECT_EQ(node_upkeep::parse_rgb("#22C55E"), (std::array<float, 3>{0x22 / 255.0f, 0xC5 / 255.0f, 0x5E / 255.0f}));
  EXPECT_EQ(node_upkeep::parse_rgb("#abcde"), fallback);
  // The pairs 12 and 56 are readable, yet one bad pair discards them too, so no mixed colour
  // results.
  EXPECT_EQ(node_upkeep::parse_rgb("#12zz56"), fallback);
  EXPECT_EQ(node_upkeep::parse_rgb(""), fallback);
}

TEST(MindMapRecord, PastingRemapsRootAndParentThroughThePastesIds) {
  factory::MindMapNodeFactory factory;
  const EntityId new_root{40, 1};
  const EntityId new_child{41, 1};
  // Keyed by the copied entity's id as the number that records store, with the pasted entity as
  // the value.
  const varkel_core::component_refs::PasteIdMap map{{EntityId{1, 1}.to_bits(), new_root},
                                                    {EntityId{2, 1}.to_bits(), new_child}};
  Json record = parse(fmt::format(R"({{"root": {}, "parent": {}}})", EntityId{1, 1}.to_bits(), EntityId{2, 1}.to_bits()));
  // The record is changed in place, and true is returned here, where ids were replaced.
  EXPECT_TRUE(factory.remap_pasted_refs(record, map));
  EXPECT_EQ(record["root"], new_root.to_bits());
  EXPECT_EQ(record["parent"], new_child.to_bits());
}

// Copied: a branch (a, its child b, b's child c) of a map whose root was not copied, a whole
// second map (r with child s), and a looping pair (x, y) that names no root.
TEST(MindMapRecord, APastedBranchBecomesAMapOfItsOwn) {
  factory::MindMapNodeFactory factory;
  // The component records of one copied entity. The node's own record is second, hence the index 1
  // below. Each gets a side, so that its removal from a new root can be seen.
  const auto record = [](std::uint64_t root, std::optional<std::uint64_t> parent) {
    Json out{{"type", "mindmap.node"}, {"root", root}, {"side", "left"}};
    if (parent) out["parent"] = *parent;
    return std::vector<Json>{Json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}}, out};
  };
  // 1000 is not among the sources, which makes it the root that was left behind.
  const std::uint64_t old_root = 1000, a = 1, b = 2, c = 3, r = 4, s = 5, x = 6, y = 7;
  // In the order of sources below: c, a, b, r, s, x, y. The two lists are matched by index.
  std::vector<std::vector<Json>> records{record(old_root, b), record(old_root, old_root), record(old_root, a),
                                         record(r, std::nullopt), record(r, r), record(x, y), record(x, x)};
  // Copied in an order that puts children first.
  const std::uint64_t sources[] = {c, a, b, r, s, x, y};
  std::vector<varkel_core::component_registry::PastedEntity> paste;
  varkel_core::component_refs::PasteIdMap ids;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The paste points into records, which must not grow or move from here on. The adjusting
    // writes through these pointers.
    paste.push_back({sources[i], &records[i]});
    ids.emplace(sources[i], EntityId{static_cast<std::uint32_t>(100 + sources[i]), 1});
  }
  // Has to run before the remapping: it follows parents by the copied ids, and a's new root is
  // first written as such an id and then translated with the rest.
  factory.adjust_pasted_records(paste);
  for (auto& list : records) EXPECT_TRUE(factory.remap_pasted_refs(list[1], ids));
  const auto id = [&](std::uint64_t source) { return ids.at(source).to_bits(); };
  const Json& pasted_a = records[1][1];
  // The parent of a was not copied, so a becomes the root of the new map. A root has neither
  // parent nor side, and both keys are removed.
  EXPECT_EQ(pasted_a["root"], id(a));
  EXPECT_FALSE(pasted_a.contains("parent") || pasted_a.contains("side"));
  EXPECT_EQ(records[2][1]["root"], id(a));
  EXPECT_EQ(records[2][1]["parent"], id(a));
  // c comes before b and a in the list, so its root cannot depend on a being handled first. Its
  // parent and side stay as they were; only the map it belongs to changes.
  EXPECT_EQ(records[0][1]["root"], id(a));
  EXPECT_EQ(records[0][1]["parent"], id(b));
  EXPECT_EQ(records[0][1]["side"], "left");
  // r was copied with its map and stays the root, so this map gets new ids and no other change.
  EXPECT_EQ(records[3][1]["root"], id(r));
  EXPECT_EQ(records[4][1]["root"], id(r));
  EXPECT_EQ(records[4][1]["parent"], id(r));
  // In the loop both nodes have a copied parent, so there is no top to turn into a root. The pass
  // still has to end, and the references to x come out as its new id.
  EXPECT_EQ(records[5][1]["root"], id(x));
  EXPECT_EQ(records[6][1]["parent"], id(x));
}

}  // namespace
}  // namespace varkel_plugin_mind_map
