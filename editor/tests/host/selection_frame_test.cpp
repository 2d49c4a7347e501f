/*
 * Checks how the frame around a selection is worked out and then drawn as an overlay. The tests
 * build a SelectBoard, take a context from it and go on changing the world, preview or providers,
 * so later calls with the same context must see the new state. The frame comes from the elements'
 * boxes, their rotations and a cached frame in the preview; update_selection_overlays then swaps
 * it into the overlay list. Rotations are in radians, and the boxes expected here are those before
 * turning.
 */
#include <varkel_editor/host/selection_frame.hpp>

#include <algorithm>
#include <variant>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>

#include "select_board.hpp"

namespace varkel_editor::host {
namespace {

using namespace varkel_core::components;
using namespace varkel_core::preview;
using testing::SelectBoard;
using testing::HandleHit;
using varkel_core::Vec2;
using varkel_core::entity::EntityId;

TEST(SelectionFrame, OneElementTurnsAboutItsPivotAndAGroupIsItsMembers) {
  SelectBoard board;
  const EntityId a = board.element(0, 0, 100, 50, 0.4f);
  auto context = board.context();
  const std::vector<EntityId> one{a};
  auto frame = selection_frame::selection_frame(context, one);
  ASSERT_TRUE(frame);
  // The box is the one before turning, so 0.4 shows up in rotation alone, and the pivot is its
  // centre: (100 / 2, 50 / 2).
  EXPECT_EQ(frame->bounds, (BoundingBox{{0, 0}, {100, 50}}));
  EXPECT_FLOAT_EQ(frame->rotation, 0.4f);
  EXPECT_EQ(frame->pivot, (Vec2{50, 25}));
  EXPECT_TRUE(frame->rotatable);

  // A preview placement moves the frame.
  board.preview.set_transform(a, Transform{{10, 10}, {1, 1}, 0.4f, 0});
  // The preview's position wins over the world's, which is still (0, 0); the size stays 100 by 50,
  // so the far corner moves to (110, 60).
  EXPECT_EQ(selection_frame::selection_frame(context, one)->bounds, (BoundingBox{{10, 10}, {110, 60}}));

  // A provider that draws its own selection leaves no frame to the host.
  board.provider(0).own_selection = true;
  EXPECT_EQ(selection_frame::selection_frame(context, one), std::nullopt);
  EXPECT_EQ(selection_frame::selection_frame(context, {}), std::nullopt);

  const EntityId group = board.world.spawn_empty();
  board.world.put(group, Group{});
  const EntityId m1 = board.element(0, 0, 10, 10);
  // This member ends at (90 + 10, 40 + 10), so with m1 at the origin the group's frame is (0, 0)
  // to (100, 50). The group has no box of its own.
  const EntityId m2 = board.element(90, 40, 10, 10);
  board.world.put(group, GroupMembers{{m1, m2}});
  for (const EntityId m : {m1, m2}) board.world.put(m, GroupMember{group});
  frame = selection_frame::selection_frame(context, std::vector{group});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bounds, (BoundingBox{{0, 0}, {100, 50}}));
  EXPECT_EQ(frame->pivot, std::nullopt);
  EXPECT_EQ(frame->rotation, 0.0f);
}

TEST(SelectionFrame, SharedRotationsTurnTheFrameAndMixedOnesUseTheCache) {
  SelectBoard board;
  const EntityId a = board.element(0, 0, 100, 100, 0.3f);
  // The two rotations differ by 0.00005, which counts as equal, and the frame takes the first
  // one's value.
  const EntityId b = board.element(200, 0, 100, 100, 0.30005f);
  auto context = board.context();
  const std::vector<EntityId> both{a, b};

  auto frame = selection_frame::selection_frame(context, both);
  ASSERT_TRUE(frame);
  EXPECT_FLOAT_EQ(frame->rotation, 0.3f);
  EXPECT_EQ(frame->pivot, std::nullopt);
  EXPECT_EQ(frame->bounds, *selection_frame::compute_frame_bounds(context, both, 0.3f));

  // Now 0.3 stands against 0.5, so no rotation is shared and the frame falls back to an unturned
  // box.
  board.world.put(b, Transform{{200, 0}, {1, 1}, 0.5f, 0});
  frame = selection_frame::selection_frame(context, both);
  EXPECT_EQ(frame->rotation, 0.0f);
  EXPECT_EQ(frame->bounds, *selection_frame::compute_frame_bounds(context, both, 0.0f));

  SelectionFrameCache cache;
  cache.entities = {a, b};
  std::ranges::sort(cache.entities, {}, &EntityId::to_bits);
  // The elements themselves span 0 to 300 by 0 to 100 and are turned by 0.3 and 0.5. This box and
  // the rotation 0.2 can therefore come from nowhere but the cache.
  cache.bounds = {{-5, -5}, {305, 105}};
  cache.rotation = 0.2f;
  board.preview.set_custom(kSelectFrameCacheKey, cache);
  frame = selection_frame::selection_frame(context, both);
  EXPECT_EQ(frame->bounds, cache.bounds);
  EXPECT_EQ(frame->rotation, 0.2f);

  // A stale cache is ignored, and a group in the selection never takes it.
  const EntityId c = board.element(400, 0, 10, 10);
  EXPECT_EQ(selection_frame::selection_frame(context, std::vector{a, b, c})->rotation, 0.0f);
  // The ids still match the cache, so it is the Group component that keeps 0.2 from being used.
  board.world.put(a, Group{});
  EXPECT_EQ(selection_frame::selection_frame(context, both)->rotation, 0.0f);
}

TEST(SelectionFrame, FrameBoundsFallBackToTheLocalBoxAndThePosition) {
  SelectBoard board;
  const EntityId bare = board.world.spawn_empty();
  board.world.put(bare, Transform{{-50, -20}, {1, 1}, 0, 0});
  const EntityId boxed = board.element(10, 10, 20, 20);
  auto context = board.context();
  // The entity without a box counts as the point (-50, -20), and boxed reaches from 10 to 10 + 20,
  // which gives the corner (30, 30).
  EXPECT_EQ(selection_frame::compute_frame_bounds(context, std::vector{bare, boxed}, 0.0f),
            (BoundingBox{{-50, -20}, {30, 30}}));
  // With no position either, the entity adds nothing, and a list of such entities has no bounds at
  // all.
  const EntityId nowhere = board.world.spawn_empty();
  EXPECT_EQ(selection_frame::compute_frame_bounds(context, std::vector{nowhere}, 0.0f), std::nullopt);
}

TEST(SelectionOverlays, KeepPluginDragPreviewsAndReplaceTheFrame) {
  SelectBoard board;
  const EntityId a = board.element(0, 0, 100, 100);
  board.provider(0).mode = HandleMode::CornersOnly;
  // Seven overlays go in. The line, the guide and the highlight rectangle must stay in their
  // order, while the other four, an old SelectionBox among them, make way for the new frame.
  board.preview.overlays = {ScreenRect{}, DashedScreenRect{1, 1, 2, 2}, SelectionBox{},
                            HighlightLine{{0, 0}, {1, 1}}, GuideLine{}, HighlightRect{3, 3, 4, 4}, Dot{}};
  auto context = board.context();
  selection_frame::update_selection_overlays(context, std::vector{a}, false, std::nullopt, 0.0f);

  const auto& overlays = board.preview.overlays;
  ASSERT_EQ(overlays.size(), 4u);
  // index() names the alternative within the variant's type list, not a place in the overlay list.
  EXPECT_EQ(overlays[0].index(), 3u);
  EXPECT_EQ(overlays[1].index(), 4u);
  EXPECT_EQ(overlays[2].index(), 5u);
  const auto& frame = std::get<SelectionBox>(overlays[3]);
  EXPECT_EQ(frame.handle_mode, HandleMode::CornersOnly);
  EXPECT_TRUE(frame.rotation_handle);
  EXPECT_EQ(frame.pivot, (Vec2{50, 50}));
  EXPECT_EQ(frame.x1, 100.0f);
  EXPECT_TRUE(board.preview.dirty);

  // Overrides of box and rotation.
  selection_frame::update_selection_overlays(context, std::vector{a}, true, BoundingBox{{1, 2}, {3, 4}}, 0.7f);
  const auto& moved = std::get<SelectionBox>(board.preview.overlays.back());
  EXPECT_EQ(moved.rotation, 0.7f);
  EXPECT_EQ(moved.x0, 1.0f);
  EXPECT_EQ(board.preview.overlays.size(), 4u);

  // No frame: the previews stay, nothing is appended.
  board.preview.dirty = false;
  selection_frame::update_selection_overlays(context, {}, false, std::nullopt, 0.0f);
  // The old frame goes, so four overlays become three. The flag was cleared just before, so it
  // shows that removing a frame also asks for a redraw.
  EXPECT_EQ(board.preview.overlays.size(), 3u);
  EXPECT_TRUE(board.preview.dirty);
}

}  // namespace
}  // namespace varkel_editor::host
