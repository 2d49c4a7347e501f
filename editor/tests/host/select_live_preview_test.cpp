/*
 * These tests check what append_preview_event puts into a response while a select gesture runs:
 * the mode label, the moved entities with their transforms, and the editor's rotation. They call
 * it directly with a time in milliseconds, without the select tool or its clock. Two of them first
 * run init_transform and then update_transform, because the event reports the previews that update
 * leaves behind. The others set SelectState and the preview by hand. The board's selection has to
 * be in place before the transform starts or the event is built.
 */
#include <varkel_editor/tools/select/live_preview.hpp>

#include <optional>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_editor/tools/select/transform_start.hpp>
#include <varkel_editor/tools/select/transform_update.hpp>

#include "select_board.hpp"

namespace varkel_editor::tools::select {
namespace {

using namespace varkel_core::components;
using host::testing::SelectBoard;

TEST(LivePreview, SpacedBy33MsAndLabelledByWhatTheToolDoes) {
  SelectBoard board;
  auto context = board.context();
  SelectState state;
  varkel_core::tools::ToolResponse response;
  // The calls come at 100, 120, 140 and 180. The one at 120 is 20 ms after the last event sent and
  // is dropped; 140 counts from 100, not from the dropped call, so it passes at 40 ms, as does
  // 180.
  append_preview_event(context, state, response, 100.0);
  append_preview_event(context, state, response, 120.0);
  ASSERT_EQ(response.events.size(), 1u);
  EXPECT_EQ((*response.events[0].payload)["mode"], "cursor");

  // A marquee that has not travelled is a cursor; once it has, a selection.
  state.gesture = 1;
  append_preview_event(context, state, response, 140.0);
  state.drag_select_started = true;
  append_preview_event(context, state, response, 180.0);
  ASSERT_EQ(response.events.size(), 3u);
  EXPECT_EQ((*response.events[1].payload)["mode"], "cursor");
  EXPECT_EQ((*response.events[2].payload)["mode"], "select");
}

TEST(LivePreview, AGroupMoveListsItsUnparentedMembersByLocalId) {
  SelectBoard board;
  const EntityId m1 = board.element(0, 0, 10, 10);
  const EntityId m2 = board.element(20, 0, 10, 10);
  const EntityId part = board.element(1, 1, 2, 2);
  board.world.put(part, Parent{m1});
  const EntityId g = board.world.spawn_empty();
  board.world.put(g, Transform{});
  board.world.put(g, Group{});
  board.world.put(m1, GroupMember{g});
  board.world.put(m2, GroupMember{g});
  board.world.put(g, GroupMembers{{m1, m2}});
  board.preview.selection = {g};
  auto context = board.context();
  SelectState state;
  // The selection holds just the group, so starting the move has to reach its members and also the
  // part parented to m1. The group itself appears neither in the primary list nor among the
  // transforms.
  init_transform(context, state, TransformMode::move(), {0, 0});
  board.point_at(5, 0);
  update_transform(context, state, 1000.0);

  varkel_core::tools::ToolResponse response;
  append_preview_event(context, state, response, 1000.0);
  const auto& payload = *response.events.at(0).payload;
  EXPECT_EQ(payload["mode"], "move");
  EXPECT_EQ(payload["primary"], (Json{m1.to_bits(), m2.to_bits()}));
  ASSERT_EQ(payload["transforms"].size(), 2u);  // the part has a preview but follows m1
  for (const auto& entry : payload["transforms"]) {
    EXPECT_TRUE(entry["entity"] == m1.to_bits() || entry["entity"] == m2.to_bits());
    EXPECT_FALSE(entry.contains("width"));  // not a dimension resize
  }
}

TEST(LivePreview, ADimensionResizeSendsTheNewSizeAndAScaleResizeDoesNot) {
  SelectBoard board;
  const EntityId sized = board.element(0, 0, 100, 100);
  board.rules_for(sized).dimension = true;
  const EntityId scaled = board.element(100, 0, 100, 100);
  board.preview.selection = {sized, scaled};
  auto context = board.context();
  SelectState state;
  board.point_at(200, 50);
  // The press lies on the right edge of the joint frame, which spans x from 0 to 200. Dragging it
  // to 300 gives a factor of 300 / 200 = 1.5, so the 100 wide element becomes 150 wide and keeps
  // its height of 100.
  init_transform(context, state, TransformMode::resize(ResizeHandle::Right), {200, 50});
  board.point_at(300, 50);  // the frame grows from 200 to 300 wide
  update_transform(context, state, 1000.0);

  varkel_core::tools::ToolResponse response;
  append_preview_event(context, state, response, 1000.0);
  const auto& payload = *response.events.at(0).payload;
  EXPECT_EQ(payload["mode"], "resize");
  ASSERT_EQ(payload["transforms"].size(), 2u);
  for (const auto& entry : payload["transforms"]) {
    if (entry["entity"] == sized.to_bits()) {
      EXPECT_NEAR(entry.at("width").get<double>(), 150.0, 1e-3);
      EXPECT_NEAR(entry.at("height").get<double>(), 100.0, 1e-3);
      // The growth is already in the width, so the scale must stay at 1; a receiver applying both
      // would enlarge the element twice.
      EXPECT_EQ(entry["scale"], (Json{1.0, 1.0}));
    } else {
      EXPECT_EQ(entry["entity"], scaled.to_bits());
      EXPECT_FALSE(entry.contains("width"));
      EXPECT_FALSE(entry.contains("height"));
    }
  }
}

TEST(LivePreview, EditorRotationIsTheFirstSelectedElementsWorldRotationThroughThePreview) {
  SelectBoard board;
  const EntityId parent = board.element(0, 0, 100, 100);
  const EntityId child = board.element(10, 10, 10, 10, 0.25f);
  board.world.put(child, Parent{parent});
  const EntityId other = board.element(200, 0, 10, 10);
  // The parent turns under the drag; the child's own placement is unchanged.
  board.preview.set_transform(parent, Transform{{0, 0}, {1, 1}, 0.5f, 0});
  board.preview.set_transform(other, Transform{{200, 0}, {1, 1}, 1.5f, 0});
  board.preview.selection = {child, other};
  auto context = board.context();
  SelectState state;

  const struct {
    TransformMode mode;
    // The child's 0.25 adds to its parent's previewed 0.5, giving 0.75. The 1.5 of the second
    // selected element must not show up, and a move reports no rotation at all.
    std::optional<double> rotation;
  } cases[] = {{TransformMode::rotate(), 0.75}, {TransformMode::move(), std::nullopt}};
  for (const auto& c : cases) {
    state.transform_mode = c.mode;
    // Both rounds use the time 1000, so without this reset the second would fall within the 33 ms
    // spacing and produce no event to look at.
    state.last_preview_ms = 0.0;
    varkel_core::tools::ToolResponse response;
    append_preview_event(context, state, response, 1000.0);
    const auto& payload = *response.events.at(0).payload;
    ASSERT_EQ(payload.contains("editor_rotation"), c.rotation.has_value());
    if (c.rotation) {
      EXPECT_NEAR(payload["editor_rotation"].get<double>(), *c.rotation, 1e-6);
    }
  }

  // Nothing selected, nothing to report.
  board.preview.selection.clear();
  state.transform_mode = TransformMode::rotate();
  state.last_preview_ms = 0.0;
  varkel_core::tools::ToolResponse response;
  append_preview_event(context, state, response, 1000.0);
  EXPECT_FALSE(response.events.at(0).payload->contains("editor_rotation"));
}

}  // namespace
}  // namespace varkel_editor::tools::select
