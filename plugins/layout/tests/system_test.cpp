/*
 * Runs the layout pass over small worlds and compares item centres and scales with values worked
 * out by hand. A test places containers and items, calls run, and reads the Transform the pass
 * wrote; items spawn at (5000, 5000), so one still there was not placed. Two tests call the length
 * and sort helpers directly instead. Since run clears the dirty marks after the update, a test
 * that wants to see what a pass marked must call update itself. The later tests cover nesting,
 * cycles and the gap a drag opens.
 */
#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/layout_sort.hpp>
#include <varkel_plugin_layout/drag_state.hpp>
#include <varkel_plugin_layout/system.hpp>

#include "layout_world.hpp"

namespace varkel_plugin_layout::system {
namespace {

using testing::LayoutWorld;
using testing::Vec2;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::layout_sort::LayoutSortField;
using varkel_core::components::layout_sort::LayoutSortMetadata;
using varkel_core::components::layout_sort::NonLayoutItem;

// Neither columns nor rows are set, so items flow at their own size. With the default padding 24
// and gap 16, a 1000 × 600 container at the origin has a content box of 952 × 552 with its corner
// at (-476, -276).
constexpr const char* kFlow = R"({"type":"layout","mode":"grid"})";

TEST(LayoutPass, TheFlowPlacesItemsInRowsFromTheContentCorner) {
  LayoutWorld t;
  const EntityId c = t.container(0, 0, 1000, 600, kFlow);
  std::vector<EntityId> items;
  for (int i = 0; i < 4; ++i) items.push_back(t.item(c, 100, 100));
  t.run();
  // Half an item in from the corner: -476 + 50 = -426 and -276 + 50 = -226. Each further item adds
  // 100 + 16 to x.
  EXPECT_EQ(t.centre(items[0]), (Vec2{-426, -226}));
  EXPECT_EQ(t.centre(items[1]), (Vec2{-310, -226}));
  EXPECT_EQ(t.centre(items[2]), (Vec2{-194, -226}));
  EXPECT_EQ(t.centre(items[3]), (Vec2{-78, -226}));
  EXPECT_EQ(t.world.get<Transform>(items[0])->scale, (Vec2{1, 1}));
}

TEST(LayoutPass, TooManyItemsShrinkByOneFactor) {
  LayoutWorld t;
  const EntityId c = t.container(0, 0, 1000, 600, kFlow);
  std::vector<EntityId> items;
  for (int i = 0; i < 40; ++i) items.push_back(t.item(c, 200, 200));
  t.run();
  const float s = t.world.get<Transform>(items[0])->scale.x;
  // Eight items to a row make five rows, and the height is what limits them: 5 * 200s + 4 * 16 =
  // 552 gives s = 0.488. The gaps are not scaled. The lower bound leaves room for a search that
  // stops just short of the limit.
  EXPECT_GE(s, 0.4875f);
  EXPECT_LE(s, 0.488f);
  for (const EntityId item : items) EXPECT_EQ(t.world.get<Transform>(item)->scale, (Vec2{s, s}));
  for (int row = 0; row < 5; ++row) {
    // Every row starts at the left content edge, so the items at 0, 8, 16, 24 and 32 show that
    // each row holds eight.
    EXPECT_FLOAT_EQ(t.centre(items[row * 8]).x - t.size(items[row * 8]).x / 2, -476.0f) << row;
  }
  EXPECT_GT(t.centre(items[39]).y, t.centre(items[31]).y);
}

TEST(LayoutPass, TheGridComputesItsColumnsFromTheContentBox) {
  struct Case {
    float width;
    std::uint32_t columns;
  };
  // Padding 0: a square content box gives round(sqrt(6)) = 2 columns, twice as wide 3.
  for (const Case c : {Case{300, 2}, Case{600, 3}}) {
    LayoutWorld t;
    const EntityId box = t.container(0, 0, c.width, 300, R"({"type":"layout","mode":"grid","gridRows":3,"paddingAll":0,"gap":0})");
    std::vector<EntityId> items;
    for (int i = 0; i < 6; ++i) items.push_back(t.item(box, 10, 10));
    t.run();
    // The item at index `columns` is the first of the second row, and the one before it still ends
    // the first. gridRows 3 fixes the row height at 300 / 3 = 100, even where three columns fill
    // just two rows.
    EXPECT_EQ(t.centre(items[c.columns]).y, t.centre(items[0]).y + 100) << c.width;
    EXPECT_EQ(t.centre(items[c.columns - 1]).y, t.centre(items[0]).y) << c.width;
  }
}

TEST(LayoutPass, GridItemsStayInsideTheirCells) {
  LayoutWorld t;
  const EntityId c = t.container(0, 0, 400, 300, R"({"type":"layout","mode":"grid","gridColumns":3,"paddingAll":10,"gap":10})");
  std::vector<EntityId> items;
  for (int i = 0; i < 7; ++i) items.push_back(t.item(c, 500, 500));
  t.run();
  // Cells of (380 - 20) / 3 = 120 by (280 - 20) / 3 = 86.67.
  for (const EntityId item : items) {
    EXPECT_LE(t.size(item).x, 120.0f + 0.01f);
    EXPECT_LE(t.size(item).y, 86.67f + 0.01f);
    // The content box runs from -200 + 10 = -190 on the left to 150 - 10 = 140 in y. The 0.01
    // absorbs float rounding.
    EXPECT_GE(t.centre(item).x - t.size(item).x / 2, -190.0f - 0.01f);
    EXPECT_LE(t.centre(item).y + t.size(item).y / 2, 140.0f + 0.01f);
  }
  // Small items show the three rows.
  LayoutWorld u;
  const EntityId d = u.container(0, 0, 400, 300, R"({"type":"layout","mode":"grid","gridColumns":3,"paddingAll":10,"gap":10})");
  std::vector<EntityId> small;
  for (int i = 0; i < 7; ++i) small.push_back(u.item(d, 20, 20));
  u.run();
  EXPECT_LT(u.centre(small[0]).y, u.centre(small[3]).y);
  EXPECT_LT(u.centre(small[3]).y, u.centre(small[6]).y);
  EXPECT_EQ(u.centre(small[6]).x, u.centre(small[0]).x);
}

TEST(LayoutPass, TheHandComputedGridOfTwoColumns) {
  // The cells are (380 - 10) / 2 = 185 by (280 - 10) / 2 = 135, starting at (-190, -140). The
  // second column starts at -190 + 195 = 5, so its item is centred at 30. With "end" an item rests
  // on the far y edge of its cell: -140 + 135 - 25 = -30. x does not change, as align acts on y
  // alone.
  for (const auto& [align, expected] :
       std::vector<std::pair<const char*, std::vector<Vec2>>>{{"start", {{-165, -115}, {30, -115}, {-165, 30}}},
                                                              {"end", {{-165, -30}, {30, -30}, {-165, 115}}}}) {
    LayoutWorld t;
    const EntityId c = t.container(
        0, 0, 400, 300,
        Json{{"type", "layout"}, {"mode", "grid"}, {"gridColumns", 2}, {"paddingAll", 10}, {"gap", 10}, {"align", align}}
            .dump());
    std::vector<Vec2> centres;
    std::vector<EntityId> items;
    for (int i = 0; i < 3; ++i) items.push_back(t.item(c, 50, 50));
    t.run();
    for (const EntityId item : items) centres.push_back(t.centre(item));
    EXPECT_EQ(centres, expected) << align;
  }
}

TEST(LayoutPass, LengthsAreBoundedAsTheGridTakesThem) {
  using components::LayoutLength;
  // Percentages become a fraction capped at 1, a pixel length is at least 1, and an automatic
  // length takes the item's own size, here 900, cut to the 300 available.
  EXPECT_EQ(dimension_from_length(LayoutLength::percent(150), 40, 300).value, 1.0f);
  EXPECT_TRUE(dimension_from_length(LayoutLength::percent(150), 40, 300).fraction);
  EXPECT_EQ(dimension_from_length(LayoutLength::px(0), 40, 300).value, 1.0f);
  EXPECT_EQ(dimension_from_length(LayoutLength::automatic(), 900, 300).value, 300.0f);
}

TEST(LayoutPass, SortingByAKeySomeItemsLack) {
  LayoutWorld t;
  std::vector<LayoutEntityNode> items;
  const auto add = [&](std::int32_t order, std::optional<LayoutSortField> field) {
    const EntityId e = t.box(0, 0, 1, 1);
    if (field) t.world.put(e, LayoutSortMetadata{{*field}});
    items.push_back({e, LayoutItem{{}, {}, EntityId{}, order}});
    return e;
  };
  const EntityId none = add(0, std::nullopt);
  const EntityId bob = add(1, LayoutSortField{"sticker.author", "Author", std::string("bob")});
  const EntityId alpha_upper = add(2, LayoutSortField{"sticker.author", "Author", std::string("Alpha")});
  const EntityId alpha = add(3, LayoutSortField{"sticker.author", "Author", std::string("alpha")});
  sort_layout_items(items, components::LayoutSortRule{"sticker.author", false}, t.world);
  std::vector<EntityId> order;
  for (const auto& item : items) order.push_back(item.entity);
  // Items without the key come last in ascending order and first in descending order.
  EXPECT_EQ(order, (std::vector<EntityId>{alpha_upper, alpha, bob, none}));
  sort_layout_items(items, components::LayoutSortRule{"sticker.author", true}, t.world);
  order.clear();
  for (const auto& item : items) order.push_back(item.entity);
  // "Alpha" and "alpha" compare as equal, so reversing the direction does not swap them: order 2
  // stays ahead of order 3. A comparison that minded case would put them the other way round here.
  EXPECT_EQ(order, (std::vector<EntityId>{none, bob, alpha_upper, alpha}));
  // This key sorts by the item's order field and needs no metadata, so descending puts order 3
  // first.
  sort_layout_items(items, components::LayoutSortRule{"added_to_layout", true}, t.world);
  EXPECT_EQ(items.front().entity, alpha);
}

TEST(LayoutPass, MarkedItemsLinesAndNestedContainers) {
  LayoutWorld t;
  const EntityId c = t.container(0, 0, 1000, 600, kFlow);
  const EntityId badge = t.item(c, 100, 100);
  t.world.put(badge, NonLayoutItem{});
  const EntityId line = t.item(c, 100, 100);
  t.world.put(line, varkel_core::components::EntityType{"line"});
  const EntityId nested = t.container(5000, 5000, 300, 200, kFlow);
  t.make_item(nested, c);
  t.run();
  EXPECT_EQ(t.centre(badge), (Vec2{5000, 5000}));
  EXPECT_EQ(t.centre(line), (Vec2{5000, 5000}));
  // The nested container is the first item: moved, never resized.
  EXPECT_EQ(t.centre(nested), (Vec2{-476 + 150, -276 + 100}));
  EXPECT_EQ(t.world.get<Transform>(nested)->scale, (Vec2{1, 1}));
}

TEST(LayoutPass, ANestedContainersItemsFollowItInTheSamePass) {
  LayoutWorld t;
  const EntityId outer = t.container(0, 0, 1000, 600, kFlow);
  const EntityId nested = t.container(5000, 5000, 300, 200, R"({"type":"layout","mode":"grid","paddingAll":10})");
  t.make_item(nested, outer);
  const EntityId inner = t.item(nested, 50, 50);
  t.run();
  // The nested container now sits at the outer content corner; its item at its own corner.
  EXPECT_EQ(t.centre(nested), (Vec2{-476 + 150, -276 + 100}));
  // This holds only if the outer container is laid out before the nested one. In the other order
  // the inner item would be placed around (5000, 5000) and left behind.
  EXPECT_EQ(t.centre(inner), (Vec2{-476 + 10 + 25, -276 + 10 + 25}));
}

// A record from another user may name any column count: the pass lays out no more than 1,000.
TEST(LayoutPass, AHugeColumnCountIsLaidOutAtAThousand) {
  LayoutWorld t;
  const EntityId c = t.container(0, 0, 10000, 100, R"({"type":"layout","mode":"grid","gridColumns":4294967295,"paddingAll":0,"gap":0})");
  const EntityId first = t.item(c, 5, 5);
  const EntityId second = t.item(c, 5, 5);
  t.run();
  // The limit applies to the pass alone; the component keeps the number from the record, so saving
  // it does not change it.
  EXPECT_EQ(t.world.get<components::LayoutContainer>(c)->grid_columns, 4294967295u);
  EXPECT_EQ(t.centre(second).x - t.centre(first).x, 10.0f);  // 10000 / 1000 columns
}

// A container that is its own item, or two containers that are items of each other, settle.
TEST(LayoutPass, ContainersThatContainThemselvesSettle) {
  LayoutWorld t;
  const EntityId self = t.container(0, 0, 400, 300, kFlow);
  t.make_item(self, self);
  const EntityId a = t.container(1000, 0, 400, 300, kFlow);
  const EntityId b = t.container(2000, 0, 400, 300, kFlow);
  t.make_item(a, b);
  t.make_item(b, a);
  t.run();
  t.run();
  EXPECT_TRUE(t.world.dirty.is_empty());
  // Called without run, which would clear the marks and hide a pass that keeps moving the
  // containers.
  t.system.update(t.world, t.preview);
  EXPECT_TRUE(t.world.dirty.is_empty());
  EXPECT_EQ(t.centre(self), (Vec2{0, 0}));
  EXPECT_EQ(t.centre(a), (Vec2{1000, 0}));
  EXPECT_EQ(t.centre(b), (Vec2{2000, 0}));
}

TEST(LayoutPass, ADragHoldsAGapOpenAtTheInsertionIndex) {
  LayoutWorld t;
  const EntityId c = t.container(0, 0, 1000, 600, kFlow);
  const EntityId first = t.item(c, 100, 100);
  const EntityId second = t.item(c, 100, 100);
  t.run();
  drag_state::LayoutDragState drag;
  drag.target_container = c;
  drag.insert_index = 1;
  drag.dragged_size = {200, 100};
  t.preview.set_custom(drag_state::kLayoutDragKey, drag);
  // No entity is marked dirty at this point, so the preview entry alone must make the pass move
  // the second item.
  t.run();
  EXPECT_EQ(t.centre(first), (Vec2{-426, -226}));
  // The first item and its gap take 116, the held place 200 + 16 = 216, and half an item adds 50,
  // which gives -94.
  EXPECT_EQ(t.centre(second), (Vec2{-476 + 116 + 216 + 50, -226}));
  t.preview.remove_custom(drag_state::kLayoutDragKey);
  t.run();
  EXPECT_EQ(t.centre(second), (Vec2{-310, -226}));
}

}  // namespace
}  // namespace varkel_plugin_layout::system
