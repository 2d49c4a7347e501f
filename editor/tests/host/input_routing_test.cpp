/*
 * Feeds pointer, wheel and key events to a host and checks where each one ends up: in the camera,
 * in the active tool, or in an event to the UI. The tools of the board keep what reached them in
 * seen, so an empty list shows that the host used the input itself. Camera moves have effects of
 * their own, which the later tests follow: the toolbar hides, the selection frame is rebuilt in
 * the preview's overlays and the hovered entity is picked again. Flags and lists are reset inside
 * the tests wherever an earlier step would blur the next check.
 */
#include <varkel_editor/host/input_routing.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/z_index.hpp>
#include <varkel_core/hovered.hpp>

#include "board_fixture.hpp"

namespace varkel_editor::host::testing {
namespace {

namespace board_input = varkel_core::input;
using varkel_core::components::GroupMember;
using varkel_core::components::NonSelectable;
using varkel_core::components::NoRotation;
using varkel_core::components::ZIndex;
using varkel_core::components::handles::HandleMode;
using varkel_core::preview::ScreenRect;
using varkel_core::preview::SelectionBox;

// button is the one that went down or up, buttons the mask of those still held. The two number the
// buttons differently: the middle one is 1 as a button and 4 in the mask. Each Move in these tests
// passes 0xFFFF as its button.
board_input::Pointer pointer(board_input::PointerKind kind, float x, float y, std::uint16_t button,
                             std::uint16_t buttons) {
  board_input::Pointer p;
  p.kind = kind;
  p.x = x;
  p.y = y;
  p.button = button;
  p.buttons = buttons;
  return p;
}
// Fills the first two fields with the same string, so a test names only the code.
board_input::Key key(std::string code, board_input::Modifiers modifiers = {}) {
  return board_input::Key{code, code, false, false, modifiers};
}

class InputRoutingTest : public BoardFixture, public ::testing::Test {};

TEST(WheelZoomFactor, FollowsTheSensitivityTableAndClamps) {
  struct Case {
    float dy;
    bool ctrl;
    float factor;
  };
  // The factor is 1 - dy * rate, and the rate falls as the step grows: 3 gives 1 - 3 * 0.008 =
  // 0.976 and 10 gives 1 - 10 * 0.004 = 0.96. With ctrl, 50 gives 1 - 50 * 0.001 = 0.95. Steps of
  // 200 either way stop at 0.9 and 1.1.
  const Case cases[] = {{3, false, 0.976f}, {200, false, 0.9f}, {50, true, 0.95f}, {-200, false, 1.1f},
                        {10, false, 0.96f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    EXPECT_FLOAT_EQ(input_routing::wheel_zoom_factor(c.dy, c.ctrl), c.factor);
  }
}

TEST_F(InputRoutingTest, WheelZoomKeepsThePointUnderThePointer) {
  // Camera off the origin and pointer off the view's centre, so a zoom about the centre would
  // show. The pointer is 540 left of the centre, at world x 40 - 540 = -500; without a correction
  // it would land at 40 - 540 / 0.976, about -513.
  host->camera_rig.camera.centre_x = 40;
  const auto before = host->camera_rig.camera.screen_to_world({100, 200});
  host->input(board_input::Wheel{100, 200, 0, 3, {}});
  EXPECT_FLOAT_EQ(host->camera_rig.camera.zoom, 0.976f);
  const auto after = host->camera_rig.camera.screen_to_world({100, 200});
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.y, before.y, 1e-3);
  // The viewport is a second record of the zoom and has to follow the camera.
  EXPECT_EQ(host->camera_rig.viewport.zoom, host->camera_rig.camera.zoom);
  EXPECT_EQ(names(), (std::vector<std::string>{"viewport"}));
  // Without a selection the wheel reaches the tool as well.
  EXPECT_EQ(select->seen.size(), 1u);
}

TEST_F(InputRoutingTest, ZoomingInAtTheMaximumChangesNothingAndReachesTheTool) {
  host->camera_rig.camera.zoom = 4.0f;
  // With a selection, only a wheel that leaves the camera unchanged is expected at the tool. Here
  // the zoom is already at its limit of 4 and -3 asks for more.
  host->preview().selection.push_back(element(0, 0, 10, 10));
  host->render_requested = false;
  host->input(board_input::Wheel{10, 10, 0, -3, {}});
  EXPECT_EQ(host->camera_rig.camera.zoom, 4.0f);
  EXPECT_TRUE(named("viewport").empty());
  ASSERT_EQ(select->seen.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<tool_input::Wheel>(select->seen[0]));
}

TEST_F(InputRoutingTest, AMiddleOrSecondaryDragPansAtTheZoomAndNoToolSeesIt) {
  struct Button {
    std::uint16_t code, bit;
  };
  // Each pair is the button's number and its bit in the held mask.
  for (const auto [code, bit] : {Button{1, 4}, Button{2, 2}}) {
    SCOPED_TRACE(code);
    // The first pass leaves the centre at -50, so the second has to start from 0 again.
    host->camera_rig.camera.centre_x = 0.0f;
    host->camera_rig.camera.zoom = 2.0f;
    host->input(pointer(board_input::PointerKind::Down, 100, 100, code, bit));
    host->input(pointer(board_input::PointerKind::Move, 200, 100, 0xFFFF, bit));
    // Dragging 100 pixels right at zoom 2 is 50 world units, and the centre moves the opposite way
    // so that the board follows the pointer.
    EXPECT_FLOAT_EQ(host->camera_rig.camera.centre_x, -50.0f);
    EXPECT_EQ(host->camera_rig.camera.centre_y, 0.0f);
    host->input(pointer(board_input::PointerKind::Up, 200, 100, code, 0));
    EXPECT_FALSE(host->camera_rig.panning);
    EXPECT_TRUE(select->seen.empty());
    // Pan ends as well when a move comes without the button held.
    host->input(pointer(board_input::PointerKind::Down, 0, 0, code, bit));
    // The mask is 0, so the release was missed. The pan ends without using this move: its 10
    // pixels would have taken the centre to -55.
    host->input(pointer(board_input::PointerKind::Move, 10, 0, 0xFFFF, 0));
    EXPECT_FALSE(host->camera_rig.panning);
    EXPECT_FLOAT_EQ(host->camera_rig.camera.centre_x, -50.0f);
    // The move without a button may have reached the tool as a hover, and the next pass expects an
    // empty list.
    select->seen.clear();
  }
}

TEST_F(InputRoutingTest, ShortcutsSwitchOnlyWithoutCtrlMetaOrAltAndEscapeReturnsToSelect) {
  // The active tool's own shortcut reaches it as a key down.
  host->input(key("KeyV"));
  EXPECT_EQ(select->seen.size(), 1u);

  for (const auto modifiers : {board_input::Modifiers{.ctrl = true}, board_input::Modifiers{.alt = true},
                               board_input::Modifiers{.meta = true}}) {
    host->input(key("KeyL", modifiers));
    EXPECT_EQ(host->tools.active(), "select");
  }
  // The three keys with modifiers did not switch and went to the tool as ordinary keys, on top of
  // the first one.
  EXPECT_EQ(select->seen.size(), 4u);

  // Shift does not block a shortcut. The key that switches is used up: the laser, active from then
  // on, does not see it.
  host->input(key("KeyL", {.shift = true}));
  EXPECT_EQ(host->tools.active(), "laser");
  EXPECT_TRUE(laser->seen.empty());
  EXPECT_EQ(named("tool").size(), 1u);

  // Escape with a modifier still returns; a switch the tool asked for wins.
  laser->next.switch_tool = "laser";
  host->input(key("Escape"));
  EXPECT_EQ(host->tools.active(), "laser");
  host->input(key("Escape", {.ctrl = true}));
  EXPECT_EQ(host->tools.active(), "select");
}

TEST_F(InputRoutingTest, HoverMovesReachTheToolAtMostOncePer50Ms) {
  host->input(pointer(board_input::PointerKind::Move, 10, 20, 0xFFFF, 0));
  // Cleared so that the next check can tell whether the dropped move asked for a frame.
  host->render_requested = false;
  clock.advance(20);
  host->input(pointer(board_input::PointerKind::Move, 30, 40, 0xFFFF, 0));
  EXPECT_EQ(select->seen.size(), 1u);
  EXPECT_FALSE(host->render_requested);
  // A dropped move still updates the input state, so whatever reads the position later gets the
  // newest one.
  EXPECT_EQ(host->input_state.screen_position, (varkel_core::Vec2{30, 40}));
  // Now exactly 50 ms after the last move that was delivered. The limit is inclusive and counts
  // from that one, not from the dropped move 30 ms ago.
  clock.advance(30);
  host->input(pointer(board_input::PointerKind::Move, 50, 60, 0xFFFF, 0));
  EXPECT_EQ(select->seen.size(), 2u);
  EXPECT_TRUE(host->render_requested);
  // A drag with the primary button is never throttled.
  host->input(pointer(board_input::PointerKind::Move, 51, 60, 0xFFFF, 1));
  EXPECT_EQ(select->seen.size(), 3u);
}

TEST_F(InputRoutingTest, ToolbarShowsAfterAClickOnlyUntilTheFirstCameraMove) {
  const EntityId e = element(0, 0, 10, 10);
  host->preview().selection.push_back(e);
  // A release of the primary button with something selected is enough; no press has to come before
  // it.
  host->input(pointer(board_input::PointerKind::Up, 5, 5, 0, 0));
  ASSERT_EQ(named("selection").size(), 1u);
  EXPECT_EQ((*named("selection")[0]->payload)["reason"], "toolbar_show");

  events.clear();
  // Both moves of this drag shift the camera and report a viewport, but only the first one hides
  // the toolbar.
  host->input(pointer(board_input::PointerKind::Down, 0, 0, 2, 2));
  host->input(pointer(board_input::PointerKind::Move, 10, 0, 0xFFFF, 2));
  host->input(pointer(board_input::PointerKind::Move, 20, 0, 0xFFFF, 2));
  host->input(pointer(board_input::PointerKind::Up, 20, 0, 2, 0));
  ASSERT_EQ(named("selection").size(), 1u);
  EXPECT_EQ((*named("selection")[0]->payload)["reason"], "toolbar_hide");
  EXPECT_EQ(named("viewport").size(), 2u);

  events.clear();
  // After the camera has moved, a release with the same selection no longer brings the toolbar
  // back.
  host->input(pointer(board_input::PointerKind::Up, 5, 5, 0, 0));
  EXPECT_TRUE(named("selection").empty());
}

TEST_F(InputRoutingTest, CursorIsSentOnlyWhenItChanges) {
  select->cursor = varkel_core::preview::CursorStyle::Move;
  host->input(key("KeyA"));
  // The tool still asks for the same cursor, so the second key sends nothing.
  host->input(key("KeyB"));
  ASSERT_EQ(named("cursor").size(), 1u);
  EXPECT_EQ(*named("cursor")[0]->payload, (Json{{"cursor", "move"}}));
}

TEST_F(InputRoutingTest, PickRanksByLayerZAndOrderAndSubstitutesTheGroup) {
  auto& world = host->world;
  const EntityId low = element(0, 0, 100, 100);
  const EntityId high = element(0, 0, 100, 100);
  const EntityId back = element(0, 0, 100, 100);
  const EntityId hidden = element(0, 0, 100, 100);
  // The second number is the layer and ranks before the first: back loses with 99 in layer 0
  // against 7 in layer 1. hidden would win with 100 in layer 1, but it cannot be selected.
  world.put(low, ZIndex{5, 1});
  world.put(high, ZIndex{7, 1});
  world.put(back, ZIndex{99, 0});
  world.put(hidden, ZIndex{100, 1});
  world.put(hidden, NonSelectable{});
  host->input_state.world_position = {50, 50};
  EXPECT_EQ(input_routing::pick_entity_read_only(world, *host->bounds_providers, host->input_state), high);

  // The group has no bounds and so cannot be hit itself. It is returned only because the winning
  // element belongs to it.
  const EntityId group = world.spawn_empty();
  world.put(high, GroupMember{group});
  EXPECT_EQ(input_routing::pick_entity_read_only(world, *host->bounds_providers, host->input_state), group);

  host->input_state.world_position = {500, 500};
  EXPECT_EQ(input_routing::pick_entity_read_only(world, *host->bounds_providers, host->input_state), std::nullopt);
}

// Null when there is no frame and also when there are several, so one null check covers both. The
// pointer leads into the overlays and must be fetched again after each rebuild.
const SelectionBox* only_frame(const varkel_core::preview::PreviewState& preview) {
  const SelectionBox* found = nullptr;
  for (const auto& primitive : preview.overlays) {
    if (const auto* frame = std::get_if<SelectionBox>(&primitive)) {
      if (found) return nullptr;
      found = frame;
    }
  }
  return found;
}

TEST_F(InputRoutingTest, CameraMovesRebuildTheFrameOfOneSelectedElement) {
  const EntityId e = element(10, 20, 100, 50, 0.4f);
  auto& preview = host->preview();
  preview.selection = {e};
  // Two stale frames and one other overlay: the rebuild has to replace both frames with one and
  // keep the rest.
  preview.overlays = {ScreenRect{}, SelectionBox{}, SelectionBox{}};
  preview.dirty = false;
  host->input(pointer(board_input::PointerKind::Down, 0, 0, 2, 2));
  host->input(pointer(board_input::PointerKind::Move, 30, 0, 0xFFFF, 2));
  ASSERT_EQ(preview.overlays.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ScreenRect>(preview.overlays[0]));
  const SelectionBox* frame = only_frame(preview);
  ASSERT_NE(frame, nullptr);
  // Position 10, 20 plus size 100 x 50 gives the far corner 110, 70. The rotation of 0.4 is passed
  // on and not worked into the box.
  EXPECT_EQ(*frame, (SelectionBox{HandleMode::CornersAndEdges, true, 10, 20, 110, 70, 0.4f, std::nullopt}));
  EXPECT_TRUE(preview.dirty);

  // The same frame again raises nothing.
  preview.dirty = false;
  // The frame is in world coordinates, so a pan moves the camera but yields an equal frame.
  host->input(pointer(board_input::PointerKind::Move, 60, 0, 0xFFFF, 2));
  EXPECT_FALSE(preview.dirty);

  // A wheel zoom rebuilds it under the element's preview placement, without a rotation
  // handle for an element that may not turn.
  host->world.put(e, NoRotation{});
  preview.set_transform(e, Transform{{-40, 0}, {1, 1}, 0.4f, 0});
  host->input(board_input::Wheel{100, 100, 0, 3, {}});
  frame = only_frame(preview);
  ASSERT_NE(frame, nullptr);
  // The preview's position -40, 0 takes the place of the element's own 10, 20, which gives -40 +
  // 100 = 60 and 0 + 50 = 50.
  EXPECT_EQ(*frame, (SelectionBox{HandleMode::CornersAndEdges, false, -40, 0, 60, 50, 0.4f, std::nullopt}));

  // Without bounds there is no frame left.
  (void)host->world.remove<BoundingBox>(e);
  host->input(board_input::Wheel{100, 100, 0, 3, {}});
  // Only the ScreenRect is left.
  EXPECT_EQ(preview.overlays.size(), 1u);
}

TEST_F(InputRoutingTest, CameraMovesRebuildAMultiSelectionFrameOnlyWhenOneIsDrawn) {
  const EntityId a = element(0, 0, 10, 10);
  const EntityId b = element(90, 40, 10, 10);
  auto& preview = host->preview();
  preview.selection = {a, b};
  host->input(board_input::Wheel{100, 100, 0, 3, {}});
  // With several elements selected, a camera move only updates a frame that is there and does not
  // add one.
  EXPECT_TRUE(preview.overlays.empty());

  // The first frame's handles, rotation and pivot are kept; only its box is new.
  preview.overlays = {SelectionBox{HandleMode::None, false, 0, 0, 1, 1, 0.0f, varkel_core::Vec2{5, 5}}};
  host->input(board_input::Wheel{100, 100, 0, 3, {}});
  const SelectionBox* frame = only_frame(preview);
  ASSERT_NE(frame, nullptr);
  // The box spans both elements, from 0, 0 to 90 + 10 = 100 and 40 + 10 = 50. The pivot stays at
  // 5, 5 although the box's centre is now elsewhere.
  EXPECT_EQ(*frame, (SelectionBox{HandleMode::None, false, 0, 0, 100, 50, 0.0f, varkel_core::Vec2{5, 5}}));
}

TEST_F(InputRoutingTest, ACameraMoveRefreshesTheHoveredEntity) {
  const EntityId e = element(0, 0, 100, 100);
  // The resource has to be in the world before the checks, which dereference it.
  host->world.insert_resource(varkel_core::hovered::HoveredEntity{});
  // The view's centre is world (0, 0). A wheel event does not move the pointer: the hover
  // is picked where the last pointer event left it.
  host->input(pointer(board_input::PointerKind::Move, 640 + 50, 360 + 50, 0xFFFF, 0));
  EXPECT_EQ(host->world.resource<varkel_core::hovered::HoveredEntity>()->entity, std::nullopt);
  host->input(board_input::Wheel{640 + 50, 360 + 50, 0, -3, {}});
  const auto* hovered = host->world.resource<varkel_core::hovered::HoveredEntity>();
  EXPECT_EQ(hovered->entity, e);
  // The zoom is stored with the pick and must be the one after the wheel event.
  EXPECT_EQ(hovered->zoom, host->camera_rig.camera.zoom);
}

}  // namespace
}  // namespace varkel_editor::host::testing
