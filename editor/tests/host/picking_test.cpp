/*
 * Exercises picking: which entity lies under the pointer, and which entity a click on it should
 * select. Each test builds a small board, attaches components that change an element's rank or
 * role, points at a spot and asks the picking functions through a context. A context reads the
 * live board, so several tests create it once and then move the pointer or change components
 * between calls. Elements get their providers in the order they are created, which is how
 * provider(0) and provider(1) are matched to them.
 */
#include <varkel_editor/host/picking.hpp>

#include <gtest/gtest.h>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>

#include "select_board.hpp"

namespace varkel_editor::host {
namespace {

using namespace varkel_core::components;
using testing::SelectBoard;
using testing::HandleHit;
using varkel_core::Vec2;
using varkel_core::entity::EntityId;

// One pair of overlapping elements. An empty optional means the component is not added at all,
// which is different from adding it with a default value.
struct KeyCase {
  const char* name;
  std::optional<ZIndex> first_z, second_z;
  std::optional<ZOrder> first_order, second_order;
  bool second_wins;
};

// Layer is compared first, then z, then z order; only a full tie falls back to storage order. The
// first two rows are mirror images, so neither can pass just because of the order of creation.
TEST(Picking, TheGreaterPickKeyWinsAndTheFirstKeepsATie) {
  const KeyCase cases[] = {
      {"layer 2 at z -5 over layer 1 at z 100", ZIndex{100, 1}, ZIndex{-5, 2}, {}, {}, true},
      {"layer 1 at z 100 under layer 2 at z -5", ZIndex{-5, 2}, ZIndex{100, 1}, {}, {}, false},
      {"higher z in one layer", ZIndex{3, 1}, ZIndex{4, 1}, {}, {}, true},
      {"negative z below the default 0", ZIndex{-1, 1}, std::nullopt, {}, {}, true},
      {"z order decides equal z", ZIndex{0, 1}, ZIndex{0, 1}, ZOrder{7}, ZOrder{3}, false},
      {"equal keys: storage order", ZIndex{2, 1}, ZIndex{2, 1}, ZOrder{5}, ZOrder{5}, false},
      {"no components: storage order", {}, {}, {}, {}, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SelectBoard board;
    const EntityId first = board.element(0, 0, 100, 100);
    // The boxes cover 0..100 and 50..150 on both axes, so the point (75, 75) lies in both and only
    // the keys can decide.
    const EntityId second = board.element(50, 50, 100, 100);
    if (c.first_z) board.world.put(first, *c.first_z);
    if (c.second_z) board.world.put(second, *c.second_z);
    if (c.first_order) board.world.put(first, *c.first_order);
    if (c.second_order) board.world.put(second, *c.second_order);
    board.point_at(75, 75);
    auto context = board.context();
    EXPECT_EQ(picking::pick_entity(context), c.second_wins ? second : first);
  }
}

// The button has the lowest key of the three and is still picked, because a click action outranks
// the pick keys of selectable elements.
TEST(Picking, AClickableElementBelowASelectableOneWins) {
  SelectBoard board;
  const EntityId button = board.element(0, 0, 100, 100);
  board.world.put(button, NonSelectable{});
  board.world.put(button, varkel_core::click_action::ClickAction{});
  board.world.put(button, ZIndex{-10, 0});
  const EntityId above = board.element(0, 0, 100, 100);
  board.world.put(above, ZIndex{50, 2});
  // A non-selectable element without a click action must not be picked even with the highest key.
  // It also shows that the button wins by its action and not by being non-selectable.
  const EntityId plain_non_selectable = board.element(0, 0, 100, 100);
  board.world.put(plain_non_selectable, NonSelectable{});
  board.world.put(plain_non_selectable, ZIndex{99, 2});
  board.point_at(10, 10);
  auto context = board.context();
  EXPECT_EQ(picking::pick_entity(context), button);

  (void)board.world.remove<varkel_core::click_action::ClickAction>(button);
  // Without its action the button is an ordinary non-selectable element and drops out, which
  // leaves the one selectable box.
  EXPECT_EQ(picking::pick_entity(context), above);
}

TEST(Picking, TheMarginDecidesWhoseExactTestRuns) {
  // Box 0..100 at zoom 2: 11 screen pixels outside are 5.5 units, 13 are 6.5.
  SelectBoard board;
  board.element(0, 0, 100, 100);
  // With a provider that accepts every point, the result depends on the margin alone.
  board.provider(0).always_hit = true;
  auto context = board.context();

  board.point_at(105.5f, 50, 2.0f);
  EXPECT_TRUE(picking::pick_entity(context).has_value());
  // The counter proves that the provider was asked, not just that something was found.
  EXPECT_EQ(board.provider(0).hit_tests, 1);

  board.point_at(50, -6.5f, 2.0f);
  EXPECT_FALSE(picking::pick_entity(context).has_value());
  // The count stays at 1: a point 13 pixels outside is rejected before the provider is consulted,
  // although it would have said yes.
  EXPECT_EQ(board.provider(0).hit_tests, 1);

  // Inside the margin the provider's own answer counts.
  board.provider(0).always_hit = false;
  board.point_at(105.5f, 50, 2.0f);
  EXPECT_FALSE(picking::pick_entity(context).has_value());
}

TEST(Picking, ChildrenAreLeftToTheEditableChildPick) {
  SelectBoard board;
  const EntityId parent = board.element(0, 0, 200, 200);
  const EntityId child = board.element(10, 10, 50, 50);
  // The child also lies under the point (20, 20), but having a parent takes it out of the normal
  // pick.
  board.world.put(child, Parent{parent});
  board.point_at(20, 20);
  auto context = board.context();
  EXPECT_EQ(picking::pick_entity(context), parent);
  EXPECT_FALSE(picking::pick_interactive_child(context).has_value());
  // The second provider belongs to the child. A child is offered for interaction only when its
  // provider reports itself interactive.
  board.provider(1).interactive = true;
  EXPECT_EQ(picking::pick_interactive_child(context), child);
  // Being interactive does not help a non-selectable child.
  board.world.put(child, NonSelectable{});
  EXPECT_FALSE(picking::pick_interactive_child(context).has_value());
}

TEST(Picking, TargetsClimbToGroupsAndParents) {
  SelectBoard board;
  const EntityId group = board.world.spawn_empty();
  board.world.put(group, Group{});
  const EntityId member = board.element(0, 0, 50, 50);
  board.world.put(member, GroupMember{group});
  auto context = board.context();

  // A member of an unselected group selects the group; of a group gone, itself.
  EXPECT_EQ(picking::resolve_selection_target(context, member), group);

  // A table cell: the table once it or another cell is selected, else the cell.
  board.provider(0).container = group;
  // The group is not selected yet, so even a cell resolves to its container.
  EXPECT_EQ(picking::resolve_selection_target(context, member), group);
  board.preview.selection = {group};
  EXPECT_EQ(picking::resolve_selection_target(context, member), member);
  const EntityId other_cell = board.element(50, 0, 50, 50);
  board.world.put(other_cell, GroupMember{group});
  board.provider(1).container = group;
  // The selected cell is a sibling in the same container, which opens the container for the other
  // cells just as selecting the container itself does.
  board.preview.selection = {other_cell};
  EXPECT_EQ(picking::resolve_selection_target(context, member), member);

  // Children: of a non-selectable parent itself, unless it follows the parent's preview.
  const EntityId parent = board.element(200, 0, 100, 100);
  const EntityId child = board.element(210, 10, 10, 10);
  board.world.put(child, Parent{parent});
  // The parent belongs to no group here, so the climb stops at it.
  EXPECT_EQ(picking::resolve_selection_target(context, child), parent);
  board.world.put(parent, NonSelectable{});
  EXPECT_TRUE(picking::child_has_nonselectable_parent(board.world, child));
  EXPECT_EQ(picking::resolve_selection_target(context, child), child);
  board.world.put(child, PreviewParentOnly{});
  EXPECT_EQ(picking::resolve_selection_target(context, child), parent);
  board.world.put(parent, GroupMember{group});
  // The climb goes two steps: from the child to its parent, then from the parent to the parent's
  // group.
  EXPECT_EQ(picking::selection_target_for_child(board.world, child), group);

  (void)board.world.despawn(group);
  // The selection is emptied so that the fallback to the member comes from the missing group and
  // not from an open container.
  board.preview.selection.clear();
  EXPECT_EQ(picking::resolve_selection_target(context, member), member);
}

TEST(Picking, AClickSelectsTheResolvedTarget) {
  SelectBoard board;
  const EntityId group = board.world.spawn_empty();
  board.world.put(group, Group{});
  const EntityId member = board.element(0, 0, 50, 50);
  board.world.put(member, GroupMember{group});
  auto context = board.context();
  board.point_at(10, 10);
  EXPECT_EQ(picking::pick_selection_target(context), group);
  // The same context is used for both clicks. Far from any element there is nothing to resolve, so
  // the answer is empty rather than a group.
  board.point_at(500, 500);
  EXPECT_FALSE(picking::pick_selection_target(context).has_value());
}

}  // namespace
}  // namespace varkel_editor::host
