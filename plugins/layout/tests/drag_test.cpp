/*
 * Runs layout drags and pastes by hand, without a real pointer. Dragging extends the test world
 * with the input, bounds registry and tool context that the drag functions need. A test calls
 * start, then over for each pointer position, and then finish_drag, which writes the new orders
 * and may return an event with forward and inverse commands. Between those calls the drag lives in
 * the preview's custom state, which state() reads. Other tests call the slot and paste functions
 * directly.
 */
#include <gtest/gtest.h>

#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_layout/drag.hpp>

#include "layout_world.hpp"

namespace varkel_plugin_layout::drag {
namespace {

using components::LayoutItem;
using components::LayoutLength;
using testing::LayoutWorld;
using varkel_core::components::Transform;
using testing::parse;

// Sets neither a column nor a row count; the tests using it expect slots along lines of items.
// With a gap of 10, items 40 wide sit 50 apart.
constexpr const char* kFlow = R"({"type":"layout","mode":"grid","paddingAll":0,"gap":10})";

// A board whose elements are their boxes, dragged by hand through the drag slots.
struct Dragging : LayoutWorld {
  varkel_core::tools::tool_input::InputState input;
  BoundsProviderRegistry registry;
  // Built from input and registry, so both must be declared above it.
  ToolContext ctx{world, input, registry, preview};

  Dragging() {
    // The matcher accepts any entity with a BoundingBox, so the boxes made by the tests have
    // bounds to drag.
    registry.register_matcher([](const VoskWorld& w, EntityId e) { return w.get<BoundingBox>(e) != nullptr; },
                              std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
  }
  // Takes the order explicitly, so that a test can leave gaps in the numbering.
  EntityId ordered(EntityId container, float x, float y, std::int32_t order) {
    const EntityId e = box(x, y, 40, 40);
    make_item(e, container, Json{{"order", order}});
    return e;
  }
  void start(EntityId element, Vec2 pointer) {
    // init_drag_preview takes no point of its own, so the pointer has to be in place before the
    // call.
    input.world_position = pointer;
    const EntityId ids[] = {element};
    init_drag_preview(ctx, ids);
  }
  void over(Vec2 pointer) {
    input.world_position = pointer;
    update_drag_preview(ctx);
  }
  // Null while no layout drag is recorded, both before a start that counts and after the finish.
  [[nodiscard]] const drag_state::LayoutDragState* state() const {
    return preview.get_custom<drag_state::LayoutDragState>(drag_state::kLayoutDragKey);
  }
  [[nodiscard]] std::int32_t order(EntityId e) const { return world.get<LayoutItem>(e)->order; }
};

TEST(LayoutDrag, OnlyOneElementThatIsNoContainerStartsALayoutDrag) {
  Dragging t;
  const EntityId c = t.container(0, 0, 400, 300, kFlow);
  const EntityId a = t.ordered(c, -100, -100, 0), b = t.ordered(c, 0, -100, 1);
  const EntityId two[] = {a, b};
  init_drag_preview(t.ctx, two);
  EXPECT_EQ(t.state(), nullptr);
  t.start(c, {0, 0});
  EXPECT_EQ(t.state(), nullptr);
  t.start(a, {-100, -100});
  ASSERT_NE(t.state(), nullptr);
  EXPECT_EQ(t.state()->source_container, c);
  // The drag starts at the item's present place, which is 0 for a.
  EXPECT_EQ(t.state()->insert_index, 0u);
  EXPECT_TRUE(t.preview.foreground.contains(a));
}

TEST(LayoutDrag, ADropInItsOwnSlotRenumbersOnlyWhenOrdersHaveGaps) {
  // Each case gives the starting orders and whether the finish returns an event: 0, 1, 2 needs no
  // change, while 0, 5, 7 becomes 0, 1, 2.
  for (const auto& [orders, event] : std::vector<std::pair<std::array<std::int32_t, 3>, bool>>{{{0, 1, 2}, false},
                                                                                               {{0, 5, 7}, true}}) {
    Dragging t;
    const EntityId c = t.container(0, 0, 400, 300, kFlow);
    const EntityId a = t.ordered(c, -170, -120, orders[0]);
    const EntityId b = t.ordered(c, -120, -120, orders[1]);
    const EntityId d = t.ordered(c, -70, -120, orders[2]);
    t.start(a, {-170, -120});
    // One unit to the left is a move that still leaves a ahead of the other two.
    t.over({-171, -120});
    EXPECT_EQ(t.state()->insert_index, 0u);
    EXPECT_EQ(finish_drag(t.ctx).has_value(), event);
    EXPECT_EQ(t.order(b), event ? 1 : orders[1]);
    EXPECT_EQ(t.order(d), event ? 2 : orders[2]);
    EXPECT_EQ(t.state(), nullptr);
  }
}

TEST(LayoutDrag, AnItemDroppedAfterTheLastTakesThatPlace) {
  Dragging t;
  const EntityId c = t.container(0, 0, 400, 300, kFlow);
  const EntityId a = t.ordered(c, -170, -120, 0), b = t.ordered(c, -120, -120, 1), d = t.ordered(c, -70, -120, 2);
  t.start(a, {-170, -120});
  t.over({0, -120});  // right of the line's last item
  // The index counts the items without the dragged one: b and d become 0 and 1, and a takes 2.
  ASSERT_EQ(t.state()->insert_index, 2u);
  ASSERT_TRUE(t.state()->indicator);
  // The last item spans -90 to -50 across, and its top is -120 - 20 = -140.
  EXPECT_EQ(t.state()->indicator->min, (Vec2{-50 + 10, -140}));  // gap_x to the right of the last item
  const auto event = finish_drag(t.ctx);
  ASSERT_TRUE(event);
  EXPECT_EQ(std::tuple(t.order(b), t.order(d), t.order(a)), std::tuple(0, 1, 2));
  const Json& action = (*event)["actions"][0];
  std::vector<std::uint64_t> forward, inverse;
  for (const Json& command : action["forward"]) forward.push_back(command["entity"]);
  for (const Json& command : action["inverse"]) inverse.push_back(command["entity"]);
  // Forward commands follow the new order b, d, a, and the inverse ones run backwards, so undoing
  // starts with the change made last.
  EXPECT_EQ(forward, (std::vector<std::uint64_t>{b.to_bits(), d.to_bits(), a.to_bits()}));
  EXPECT_EQ(inverse, (std::vector<std::uint64_t>{a.to_bits(), d.to_bits(), b.to_bits()}));
  // The first inverse command belongs to a and restores its old order 0.
  EXPECT_EQ(action["inverse"][0]["component"]["order"], 0);
}

TEST(LayoutDrag, MovingBetweenContainersRenumbersBoth) {
  Dragging t;
  const EntityId x = t.container(-500, 0, 400, 300, kFlow), y = t.container(500, 0, 400, 300, kFlow);
  // The gaps in these orders make renumbering visible: x1 goes from 8 to 0 and y0 from 4 to 1.
  const EntityId x0 = t.ordered(x, -670, -120, 3), x1 = t.ordered(x, -620, -120, 8);
  const EntityId y0 = t.ordered(y, 330, -120, 4);
  t.start(x0, {-670, -120});
  // 300 is the left edge of y, at 500 - 200, and it counts as inside. y0 starts at 310, so the
  // slot is the one before it.
  t.over({300, -120});  // left of y0
  ASSERT_EQ(t.state()->target_container, y);
  ASSERT_TRUE(finish_drag(t.ctx));
  EXPECT_EQ(t.order(x1), 0);
  EXPECT_EQ(t.world.get<LayoutItem>(x0)->container, y);
  EXPECT_EQ(std::pair(t.order(x0), t.order(y0)), std::pair(0, 1));
}

TEST(LayoutDrag, ARectangleDroppedOnAnEmptyGridBecomesItsFirstItem) {
  Dragging t;
  const EntityId c = t.container(0, 0, 400, 300, R"({"type":"layout","mode":"grid","gridColumns":2,"paddingAll":20})");
  const EntityId rectangle = t.box(800, 0, 60, 60);
  t.start(rectangle, {800, 0});
  t.over({0, 0});
  ASSERT_TRUE(t.state()->indicator);
  // The first cell starts at -200 + 20 = -180 and -150 + 20 = -130. The indicator takes the
  // rectangle's own 60 by 60, not the size of the cell.
  EXPECT_EQ(*t.state()->indicator, (BoundingBox{{-180, -130}, {-120, -70}}));
  EXPECT_EQ(t.preview.overlays.size(), 2u);
  const auto event = finish_drag(t.ctx);
  ASSERT_TRUE(event);
  EXPECT_EQ(*t.world.get<LayoutItem>(rectangle), (LayoutItem{LayoutLength::automatic(), LayoutLength::automatic(), c, 0}));
  // The rectangle was no item before, so the change adds a component and undoing it removes that
  // component.
  EXPECT_EQ((*event)["actions"][0]["forward"][0]["type"], "add_component");
  EXPECT_EQ((*event)["actions"][0]["inverse"][0]["type"], "remove_component");
  EXPECT_TRUE(t.preview.overlays.empty());
}

TEST(LayoutDrag, AnItemDroppedOutsideLeavesItsContainerWhereItWasDropped) {
  Dragging t;
  const EntityId c = t.container(0, 0, 400, 300, kFlow);
  const EntityId a = t.ordered(c, -170, -120, 0);
  t.start(a, {-170, -120});
  // over() just moves the pointer, so the test sets the previewed transform itself; the finish
  // then writes that position to the world.
  Transform dropped = *t.world.get<Transform>(a);
  dropped.position = {900, 40};
  t.preview.set_transform(a, dropped);
  t.over({900, 40});
  EXPECT_EQ(t.state()->target_container, std::nullopt);
  const auto event = finish_drag(t.ctx);
  ASSERT_TRUE(event);
  EXPECT_EQ(t.world.get<LayoutItem>(a), nullptr);
  EXPECT_EQ(t.world.get<Transform>(a)->position, (Vec2{900, 40}));
  const Json& action = (*event)["actions"][0];
  EXPECT_EQ(action["forward"][0]["type"], "remove_component");
  EXPECT_EQ(action["forward"][1]["component"]["position"], Json::array({900.0, 40.0}));
  EXPECT_EQ(action["inverse"][0]["type"], "add_component");
  // Undoing has to restore the position along with the item, because the drop changed both.
  EXPECT_EQ(action["inverse"][1]["component"]["position"], Json::array({-170.0, -120.0}));
}

TEST(LayoutDrag, SlotsOfGridsAndLines) {
  Dragging t;
  const EntityId outer = t.container(0, 0, 1000, 1000, kFlow);
  const EntityId inner = t.container(0, 0, 200, 200, kFlow);
  // Both containers hold the origin and the inner one is picked. At (300, 0) the inner one, which
  // ends at 100, is no candidate.
  EXPECT_EQ(pick_layout_container_at_point(t.world, {0, 0}), inner);
  EXPECT_EQ(pick_layout_container_at_point(t.world, {300, 0}), outer);

  components::LayoutContainer grid;
  grid.mode = components::LayoutMode::Grid;
  grid.grid_rows = 2;
  grid.padding = {0, 0, 0, 0};
  grid.gap_x = grid.gap_y = 0;
  const BoundingBox square{{-100, -100}, {100, 100}};
  // Three items in two rows make two columns, so the lower left cell has index 1 * 2 + 0 = 2.
  EXPECT_EQ(grid_slot(grid, Transform{}, square, 3, {-50, 50}, {10, 10}).index, 2u);
  grid.grid_rows = 0;
  grid.grid_columns = 3;
  // A point far below the grid is capped at the item count, which means after the last item.
  EXPECT_EQ(grid_slot(grid, Transform{}, square, 5, {0, 5000}, {10, 10}).index, 5u);

  // The first two boxes overlap vertically, 0 to 100 and 50 to 150, and share a line; the third
  // starts at 200 and opens another.
  const ItemList items{{EntityId{1, 1}, {{0, 0}, {100, 100}}, 0},
                       {EntityId{2, 1}, {{120, 50}, {220, 150}}, 1},
                       {EntityId{3, 1}, {{0, 200}, {100, 300}}, 2}};
  const auto lines = group_layout_lines(items);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 2u);
  // The point is 30 below the first line but 20 above the second, and left of the third item's
  // centre at 50, so the slot is in front of that item.
  const Slot slot = flow_slot(lines, items.size(), {40, 180}, 10, {30, 30});
  EXPECT_EQ(slot.index, 2u);
}

TEST(LayoutPaste, PastedElementsFollowTheItemsOfTheContainerUnderThePoint) {
  Dragging t;
  const EntityId c = t.container(0, 0, 400, 300, R"({"type":"layout","mode":"grid","gridColumns":2})");
  for (int i = 0; i < 4; ++i) (void)t.ordered(c, -100 + 50 * i, 0, i);
  const auto target = paste_target(t.ctx, {0, 0});
  ASSERT_TRUE(target);
  EXPECT_EQ(target->container, c);
  // The point lies among the four items, yet the index is 4: it selects the container, and pasted
  // elements go to the end.
  EXPECT_EQ(target->index, 4u);
  std::vector<Json> shape{parse(R"({"type":"shape"})")};
  // The given position becomes the order, and both lengths start as automatic.
  adjust_paste_components(t.ctx, c, shape, Json{{"source", nullptr}, {"position", 5}});
  EXPECT_EQ(shape[1], (Json{{"type", "layout-item"}, {"container", c.to_bits()}, {"order", 5},
                            {"width", {{"kind", "auto"}}}, {"height", {{"kind", "auto"}}}}));
  EXPECT_EQ(paste_target(t.ctx, {900, 900}), std::nullopt);
}

// A container copied out of its parent and pasted elsewhere no longer names that parent.
TEST(LayoutPaste, APastedContainerIsNoItemOfTheContainerItWasCopiedFrom) {
  Dragging t;
  const EntityId other = t.container(0, 0, 400, 300, kFlow);
  const auto nested = [] {
    return std::vector<Json>{parse(R"({"type":"layout","mode":"grid"})"),
                             parse(R"({"type":"layout-item","container":4294967396,"order":3})")};
  };
  // Pasted outside a container, the copy loses its layout-item component but keeps its own layout.
  std::vector<Json> outside = nested();
  adjust_paste_components(t.ctx, std::nullopt, outside, Json{{"source", nullptr}, {"position", 0}});
  EXPECT_EQ(outside, std::vector<Json>{parse(R"({"type":"layout","mode":"grid"})")});
  // Pasted into a container, the old layout-item is replaced: the order becomes the paste position
  // 2 instead of the copied 3.
  std::vector<Json> inside = nested();
  adjust_paste_components(t.ctx, other, inside, Json{{"source", nullptr}, {"position", 2}});
  EXPECT_EQ(inside[0], parse(R"({"type":"layout","mode":"grid"})"));
  EXPECT_EQ(inside[1]["container"], other.to_bits());
  EXPECT_EQ(inside[1]["order"], 2);
}

TEST(LayoutDrag, AStaleContainerReferenceIsRepointedWhenADragStarts) {
  Dragging t;
  const EntityId stale = t.world.spawn_empty();
  const varkel_core::entity::SyncedId synced{(1ull << 32) + 77};
  t.world.bind_synced(stale, synced);
  const EntityId item = t.box(0, 0, 20, 20);
  t.make_item(item, stale);
  (void)t.world.despawn(stale);
  // The same synced id now names a new entity, while the item still refers to the despawned one.
  const EntityId live = t.world.materialize_synced(synced);
  t.world.put(live, Transform{});
  t.world.put(live, BoundingBox{{-50, -50}, {50, 50}});
  ASSERT_TRUE(factory::LayoutComponentFactory{}.add_to_entity(t.world, live, parse(kFlow)));
  // The synced id is the one link from the old entity to the live one, so without it there is
  // nothing to repoint.
  if (t.world.synced_of(stale) != synced) GTEST_SKIP() << "a despawned entity keeps no synced id here";
  t.start(item, {0, 0});
  EXPECT_EQ(t.world.get<LayoutItem>(item)->container, live);
}

}  // namespace
}  // namespace varkel_plugin_layout::drag
