/*
 * Checks how layout and layout-item records are read from JSON, written back and attached to
 * entities. The parsing tests call the free functions directly: text becomes Json, Json becomes a
 * component, and what the writer returns is parsed again and must compare equal. The later tests
 * go through the two factories, first on a LayoutWorld, where the components must land on an
 * entity, then on bare records whose ids a paste rewrites. Unusable values in a record are
 * expected to give a default, not an error.
 */
#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_layout/factory.hpp>

#include "layout_world.hpp"

namespace varkel_plugin_layout::factory {
namespace {

using components::LayoutMode;
using components::Padding;
using testing::LayoutWorld;
using testing::parse;

TEST(LayoutRecord, OnlyTheTypeReadsTheDefaultsAndWritesThemBack) {
  const LayoutContainer read = parse_layout_container(parse(R"({"type":"layout"})"));
  EXPECT_EQ(read, LayoutContainer{});
  EXPECT_EQ(read.mode, LayoutMode::None);
  EXPECT_EQ(read.padding, (Padding{24, 24, 24, 24}));
  const Json written = container_to_json(read);
  EXPECT_EQ(written["mode"], "none");
  EXPECT_EQ(written["gap"], 16.0);
  EXPECT_EQ(written["gapX"], 16.0);
  EXPECT_EQ(written["gapY"], 16.0);
  EXPECT_TRUE(written["sort"].is_null());
  EXPECT_EQ(written["justify"], "start");
  EXPECT_EQ(parse_layout_container(written), read);
}

TEST(LayoutRecord, KeysAreReadWithTheirRules) {
  const auto read = [](std::string_view text) { return parse_layout_container(parse(text)); };
  // Row and column are read as the grid. The writer does not bring the old word back, so a column
  // record returns as grid.
  EXPECT_EQ(read(R"({"mode":"row"})").mode, LayoutMode::Grid);
  EXPECT_EQ(read(R"({"mode":"column"})").mode, LayoutMode::Grid);
  EXPECT_EQ(container_to_json(read(R"({"mode":"column"})"))["mode"], "grid");
  EXPECT_EQ(read(R"({"padding":{"top":10}})").padding, (Padding{10, 10, 10, 10}));
  // A side that is not given takes its value from one that is: top alone fills all four, while top
  // 10 with right 4 gives 10, 4, 10, 4.
  EXPECT_EQ(read(R"({"padding":{"top":10,"right":4}})").padding, (Padding{10, 4, 10, 4}));
  // The presence of padding decides, even when it is not an object: paddingAll is then ignored and
  // the default 24 stays.
  EXPECT_EQ(read(R"({"padding":5,"paddingAll":7})").padding, (Padding{24, 24, 24, 24}));
  EXPECT_EQ(read(R"({"paddingAll":7})").padding, (Padding{7, 7, 7, 7}));
  const auto gaps = read(R"({"gap":8,"gapY":30})");
  EXPECT_EQ(gaps.gap_x, 8.0f);
  EXPECT_EQ(gaps.gap_y, 30.0f);
  // The single gap is written from gap_x, so 8 comes out here although gap_y is 30.
  EXPECT_EQ(container_to_json(gaps)["gap"], 8.0);
  EXPECT_EQ(read(R"({"sort":{"key":" manual "}})").sort, std::nullopt);
  EXPECT_EQ(read(R"({"sort":{"key":""}})").sort, std::nullopt);
  // The key is trimmed before use, but the direction must match exactly: "DESC" is not "desc" and
  // leaves the rule ascending.
  EXPECT_EQ(read(R"({"sort":{"key":" sticker.author ","direction":"DESC"}})").sort,
            (components::LayoutSortRule{"sticker.author", false}));
  EXPECT_EQ(read(R"({"sort":{"key":"sticker.author","direction":"desc"}})").sort,
            (components::LayoutSortRule{"sticker.author", true}));
  struct Count {
    const char* record;
    std::uint32_t columns;
  };
  // Just integers count: 3.0 and -2 both give 0. A larger integer keeps its low 32 bits, so
  // 4294967299, which is 2^32 + 3, gives 3.
  for (const Count c : {Count{R"({"gridColumns":3})", 3}, Count{R"({"gridColumns":3.0})", 0},
                        Count{R"({"gridColumns":-2})", 0}, Count{R"({"gridColumns":4294967299})", 3}}) {
    EXPECT_EQ(read(c.record).grid_columns, c.columns) << c.record;
  }
  EXPECT_EQ(read(R"({"justify":"space-evenly","align":"end","alignContent":"stretch"})").align_content,
            components::AlignContent::Stretch);
}

TEST(LayoutRecord, ItemsAndLengths) {
  const EntityId self{7, 1};
  EXPECT_EQ(parse_layout_item(parse(R"({"type":"layout-item"})"), self).container, self);
  // An id packs two 32-bit halves. 5 has a zero high half and falls back to the entity itself;
  // 4294967299 is 1 * 2^32 + 3 and gives {3, 1}.
  EXPECT_EQ(parse_layout_item(parse(R"({"container":5})"), self).container, self);
  EXPECT_EQ(parse_layout_item(parse(R"({"container":4294967299})"), self).container, (EntityId{3, 1}));
  // The order is taken as a signed 32-bit value, so 2^32 - 1 wraps to -1.
  EXPECT_EQ(parse_layout_item(parse(R"({"order":4294967295})"), self).order, -1);
  const auto length = [](std::string_view text) {
    const Json value = parse(text);
    return parse_layout_length(&value);
  };
  EXPECT_EQ(length("120"), LayoutLength::px(120));
  EXPECT_EQ(length(R"({"kind":"px"})"), LayoutLength::px(0));
  EXPECT_EQ(length(R"("auto")"), LayoutLength::automatic());
  EXPECT_EQ(length(R"({"kind":"percent","value":50})"), LayoutLength::percent(50));
  EXPECT_EQ(length(R"({})"), LayoutLength::automatic());
  const LayoutItem item{LayoutLength::px(3), LayoutLength::percent(40), EntityId{9, 2}, -4};
  EXPECT_EQ(parse_layout_item(item_to_json(item), self), item);
}

TEST(LayoutRecord, ALayoutRecordMakesAShapeAContainerBehindEverything) {
  LayoutWorld t;
  const EntityId entity = t.box(0, 0, 100, 100);
  t.world.put(entity, varkel_core::components::EntityType{"shape"});
  ASSERT_TRUE(LayoutComponentFactory{}.add_to_entity(t.world, entity, parse(R"({"type":"layout","mode":"grid"})")));
  EXPECT_EQ(t.world.get<varkel_core::components::EntityType>(entity)->kind, "layout");
  EXPECT_EQ(t.world.get<varkel_core::components::ZIndex>(entity)->value, -1000000);
  EXPECT_EQ(t.world.get<varkel_core::components::ZIndex>(entity)->layer, varkel_core::components::z_index::kNormalLayer);
  EXPECT_NE(t.world.get<varkel_core::components::SuppressInlineText>(entity), nullptr);
  ASSERT_TRUE(LayoutComponentFactory{}.remove_from_entity(t.world, entity));
  EXPECT_EQ(t.world.get<LayoutContainer>(entity), nullptr);
  // Removal takes the container component away but does not restore the kind "shape" that adding
  // it replaced.
  EXPECT_EQ(t.world.get<varkel_core::components::EntityType>(entity)->kind, "layout");

  // This id was never spawned in the world, so the insert must come back as an error the caller
  // can show.
  const auto refused = LayoutItemComponentFactory{}.add_to_entity(t.world, EntityId{999, 3}, parse("{}"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.starts_with("Failed to insert layout-item: "));
}

TEST(LayoutRecord, APastedItemFollowsItsPastedContainer) {
  Json record = parse(R"({"type":"layout-item","container":4294967297})");
  const PasteIdMap ids{{4294967297u, EntityId{40, 2}}};
  EXPECT_TRUE(LayoutItemComponentFactory{}.remap_pasted_refs(record, ids));
  EXPECT_EQ(record["container"], (EntityId{40, 2}.to_bits()));
  // 4294967298 is not in the paste map. Such a reference keeps its old value, and the call still
  // succeeds.
  Json other = parse(R"({"type":"layout-item","container":4294967298})");
  EXPECT_TRUE(LayoutItemComponentFactory{}.remap_pasted_refs(other, ids));
  EXPECT_EQ(other["container"], 4294967298u);
}

}  // namespace
}  // namespace varkel_plugin_layout::factory
