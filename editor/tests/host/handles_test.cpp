/*
 * Checks which handles a selection offers, where they sit and which one a pointer position
 * reaches. Each board-based test places elements, sets the selection and per-element providers,
 * and queries through a context taken from the board. Board changes made after taking the context
 * must show in the next query, and the tests rely on that. The handle mode, folded from the
 * selected elements and open to a plugin's override, decides whether corners, edges and the
 * rotation handle can be hit.
 */
#include <varkel_editor/host/handles.hpp>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_editor/host/handle_mode.hpp>

#include "select_board.hpp"

namespace varkel_editor::host {
namespace {

using handles::ResizeHandle;
using testing::SelectBoard;
using testing::HandleHit;
using varkel_core::Vec2;
using varkel_core::components::handles::HandleMode;
using varkel_core::entity::EntityId;

// A plugin stub with one fixed answer, where nullopt means it has no opinion. It owns no entity,
// yet its opinion still counts for the selection.
class ModeDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  explicit ModeDescriptor(std::optional<HandleMode> answer) : answer_(answer) {}
  std::string_view id() const override { return "mode"; }
  bool owns_entity(varkel_core::world::VoskWorld&, EntityId) const override { return false; }
  void register_components(varkel_core::component_registry::ComponentRegistry&) const override {}
  std::optional<HandleMode> select_selection_handle_mode(varkel_core::tools::ToolContext&, Entities) const override {
    return answer_;
  }

 private:
  std::optional<HandleMode> answer_;
};

// Equal modes fold to themselves, while corners only with edges only gives both. An empty
// selection also gives both.
TEST(HandleMode, ElementModesFoldAndAPluginOpinionDecides) {
  SelectBoard board;
  const EntityId a = board.element(0, 0, 10, 10);
  const EntityId b = board.element(20, 0, 10, 10);
  auto context = board.context();
  const std::vector<EntityId> both{a, b};

  EXPECT_EQ(handle_mode::selection_handle_mode(context, {}), HandleMode::CornersAndEdges);
  // Providers are numbered in the order the elements were created, so 0 belongs to a and 1 to b.
  board.provider(0).mode = HandleMode::CornersOnly;
  board.provider(1).mode = HandleMode::CornersOnly;
  EXPECT_EQ(handle_mode::selection_handle_mode(context, both), HandleMode::CornersOnly);
  board.provider(1).mode = HandleMode::EdgesOnly;
  EXPECT_EQ(handle_mode::selection_handle_mode(context, both), HandleMode::CornersAndEdges);

  // A plugin without an opinion leaves the folded mode alone; the next one answers None, which
  // replaces it.
  board.plugins.insert(std::make_unique<ModeDescriptor>(std::nullopt));
  EXPECT_EQ(handle_mode::selection_handle_mode(context, both), HandleMode::CornersAndEdges);
  board.plugins.insert(std::make_unique<ModeDescriptor>(HandleMode::None));
  EXPECT_EQ(handle_mode::selection_handle_mode(context, both), HandleMode::None);
}

TEST(ResizeHandles, ReachIsThirteenPixelsAndCornersKeepTies) {
  SelectBoard board;
  // At 20 units wide, the top corners lie 10 from the edge's middle, so their 6.5 unit reaches
  // overlap and the tie rule can be tested.
  board.preview.selection = {board.element(0, 0, 20, 100)};
  auto context = board.context();
  // Set after the context was taken; the hits below still use it.
  board.input.zoom = 2.0f;

  // 13 screen pixels at zoom 2 are 6.5 units.
  EXPECT_EQ(handles::hit_test_resize_handle(context, {-6.5f, 0}), ResizeHandle::TopLeft);
  EXPECT_EQ(handles::hit_test_resize_handle(context, {-6.6f, 0}), std::nullopt);
  // Equally far from the top-left corner and the top edge's middle (10, 0).
  EXPECT_EQ(handles::hit_test_resize_handle(context, {5, 0}), ResizeHandle::TopLeft);
  // Nearer the middle.
  EXPECT_EQ(handles::hit_test_resize_handle(context, {6, 0}), ResizeHandle::Top);
  EXPECT_EQ(handles::hit_test_resize_handle(context, {20, 50}), ResizeHandle::Right);
  // About 1.41 units outside the corner at (20, 100), so a point beyond the frame still counts.
  EXPECT_EQ(handles::hit_test_resize_handle(context, {21, 101}), ResizeHandle::BottomRight);
  EXPECT_EQ(handles::cursor(ResizeHandle::TopRight), varkel_core::preview::CursorStyle::NeswResize);
  EXPECT_EQ(handles::cursor(ResizeHandle::Left), varkel_core::preview::CursorStyle::EwResize);
}

// The handles lie 50 units apart on this square, so a point on a disabled handle is too far from
// any enabled one to hit that instead.
TEST(ResizeHandles, ModesLimitWhichHandlesAreHit) {
  SelectBoard board;
  board.preview.selection = {board.element(0, 0, 100, 100)};
  auto context = board.context();

  board.provider(0).mode = HandleMode::CornersOnly;
  EXPECT_EQ(handles::hit_test_resize_handle(context, {50, 0}), std::nullopt);
  EXPECT_EQ(handles::hit_test_resize_handle(context, {100, 100}), ResizeHandle::BottomRight);
  // Corners only still leaves the rotation handle in place.
  EXPECT_TRUE(handles::hit_test_rotation_handle(context, handles::rotation_handle_center(
                                                              *selection_frame::selection_frame(
                                                                  context, board.preview.selection),
                                                              1.0f)));

  board.provider(0).mode = HandleMode::EdgesOnly;
  EXPECT_EQ(handles::hit_test_resize_handle(context, {100, 100}), std::nullopt);
  EXPECT_EQ(handles::hit_test_resize_handle(context, {0, 50}), ResizeHandle::Left);

  board.provider(0).mode = HandleMode::None;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{50, 0}, Vec2{100, 100}}) {
    EXPECT_EQ(handles::hit_test_resize_handle(context, p), std::nullopt);
  }
  // Mode None still yields a frame, but one marked as not rotatable, so even the exact centre of
  // the rotation handle misses.
  const auto frame = selection_frame::selection_frame(context, board.preview.selection);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->rotatable);
  EXPECT_FALSE(handles::hit_test_rotation_handle(context, handles::rotation_handle_center(*frame, 1.0f)));
}

TEST(RotationHandle, SitsOutwardFromTheBottomLeftCornerAndTurnsWithTheFrame) {
  // The handle lies 24 pixels out along the diagonal, so each axis takes 24 times the sine of 45
  // degrees, about 16.97. From the corner at (0, 100) that gives about (-16.97, 116.97).
  const float reach = 24.0f * 0.70710677f;
  handles::SelectionFrame frame;
  frame.bounds = {{0, 0}, {100, 100}};
  frame.pivot = Vec2{50, 50};
  const Vec2 plain = handles::rotation_handle_center(frame, 1.0f);
  EXPECT_FLOAT_EQ(plain.x, -reach);
  EXPECT_FLOAT_EQ(plain.y, 100 + reach);
  // The offset is in screen pixels, so at zoom 2 it shrinks to half in world units, about 8.49.
  const Vec2 zoomed = handles::rotation_handle_center(frame, 2.0f);
  EXPECT_FLOAT_EQ(zoomed.x, -reach / 2);

  // A quarter turn takes the bottom-left corner to (0, 0) and the offset to (-r, -r).
  frame.rotation = std::numbers::pi_v<float> / 2;
  const Vec2 turned = handles::rotation_handle_center(frame, 1.0f);
  EXPECT_NEAR(turned.x, -reach, 1e-4f);
  EXPECT_NEAR(turned.y, -reach, 1e-4f);

  SelectBoard board;
  // The same square and turn as a real element, so its handle sits at the point just computed.
  board.preview.selection = {board.element(0, 0, 100, 100, std::numbers::pi_v<float> / 2)};
  auto context = board.context();
  // The two probes bracket a hit radius of 12: 11.9 units off centre hits and 12.1 misses.
  EXPECT_TRUE(handles::hit_test_rotation_handle(context, {-reach + 11.9f, -reach}));
  EXPECT_FALSE(handles::hit_test_rotation_handle(context, {-reach + 12.1f, -reach}));
  // With this component the handle is gone even at its exact centre.
  board.world.put(board.preview.selection.front(), varkel_core::components::NoRotation{});
  EXPECT_FALSE(handles::hit_test_rotation_handle(context, {-reach, -reach}));
}

TEST(PluginHandles, TheSingleSelectedElementAnswersFirstThenPickableHandlesNearby) {
  SelectBoard board;
  const EntityId a = board.element(0, 0, 100, 100);
  const EntityId b = board.element(200, 0, 100, 100);
  const EntityId near = board.element(0, 200, 100, 100);
  const EntityId far = board.element(2000, 2000, 100, 100);
  // A handle with no flags: it can be found only while its element is the single selected one.
  board.provider(0).handle = HandleHit{{10, 10}, 1, 0};
  board.provider(1).handle = HandleHit{{210, 10}, 2, handles::kHandlePickableUnselected};
  // Pickable but far from every pointer position used here.
  board.provider(3).handle = HandleHit{{2010, 2010}, 4, handles::kHandlePickableUnselected};
  auto context = board.context();

  board.preview.selection = {a};
  auto hit = handles::pick_handle(context, {10, 10});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->first, a);

  // With two selected, neither selected element's handle is found; a pickable one of an
  // unselected element near the pointer is, one without the flag or far away is not.
  board.preview.selection = {a, b};
  EXPECT_EQ(handles::pick_handle(context, {10, 10}), std::nullopt);
  // The element is unselected and its handle lacks the flag, so the pointer right on it finds
  // nothing. The same handle with the flag set is found next.
  board.provider(2).handle = HandleHit{{10, 210}, 3, 0};
  EXPECT_EQ(handles::pick_handle(context, {10, 210}), std::nullopt);
  board.provider(2).handle = HandleHit{{10, 210}, 3, handles::kHandlePickableUnselected};
  hit = handles::pick_handle(context, {10, 210});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->first, near);
  // Removing the handle shows that the hit came from this provider and not from the element's box.
  board.provider(2).handle.reset();
  EXPECT_EQ(handles::pick_handle(context, {10, 210}), std::nullopt);
  (void)far;
}

// A selected group stands for its members through one of them, here the first. The second member's
// handle stays hidden even though it is pickable, because members of a selected group do not count
// as unselected neighbours.
TEST(PluginHandles, OneMemberOfEachSelectedGroupIsAsked) {
  using namespace varkel_core::components;
  SelectBoard board;
  const EntityId group = board.world.spawn_empty();
  board.world.put(group, Group{});
  const EntityId first = board.element(0, 0, 10, 10);
  const EntityId second = board.element(20, 0, 10, 10);
  // Membership is stored on the members; the group entity itself carries no list here.
  for (const EntityId member : {first, second}) board.world.put(member, GroupMember{group});
  board.provider(1).handle = HandleHit{{20, 0}, 9, handles::kHandlePickableUnselected};
  const EntityId other = board.element(500, 0, 10, 10);
  // A second selected entity keeps the single-selection rule out of play.
  board.preview.selection = {group, other};
  auto context = board.context();
  EXPECT_EQ(handles::pick_handle(context, {20, 0}), std::nullopt);
  board.provider(0).handle = HandleHit{{0, 0}, 8, handles::kHandlePickableUnselected};
  const auto hit = handles::pick_handle(context, {0, 0});
  ASSERT_TRUE(hit);
  // The hit names the member that owns the handle, not the group that was selected.
  EXPECT_EQ(hit->first, first);
}

}  // namespace
}  // namespace varkel_editor::host
