/*
 * Drives append_preview_event against a SelectBoard and reads the JSON payloads of the events it
 * leaves in a ToolResponse. One test steps the time argument and the gesture fields of SelectState
 * to see which calls yield an event and under which mode. The other runs a group move first,
 * because the listed transforms come from what init_transform and update_transform leave in the
 * state and the board's preview.
 */
#include <varkel_renderer/tools/select/live_preview.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_renderer/tools/select/transform_start.hpp>
#include <varkel_renderer/tools/select/transform_update.hpp>

#include "select_board.hpp"

namespace varkel_renderer::tools::select {
namespace {

using namespace varkel_core::components;
using host::testing::SelectBoard;

TEST(LivePreview, SpacedBy33MsAndLabelledByWhatTheToolDoes) {
  SelectBoard board;
  auto context = board.context();
  SelectState state;
  varkel_core::tools::ToolResponse response;
  append_preview_event(context, state, response, 100.0);
  // Only 20 ms after the event at 100, so this call adds nothing.
  append_preview_event(context, state, response, 120.0);
  ASSERT_EQ(response.events.size(), 1u);
  EXPECT_EQ((*response.events[0].payload)["mode"], "cursor");

  // A marquee that has not travelled is a cursor; once it has, a selection.
  state.gesture = 1;
  // 140 is 40 ms after the last event but 20 ms after the suppressed call, so the interval runs
  // from the last event appended and not from the last attempt.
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
  // Tied to the group only through its parent m1; it gets no GroupMember of its own.
  const EntityId part = board.element(1, 1, 2, 2);
  (void)board.world.insert(part, Parent{m1});
  const EntityId g = board.world.spawn_empty();
  (void)board.world.insert(g, Transform{});
  (void)board.world.insert(g, Group{});
  (void)board.world.insert(m1, GroupMember{g});
  (void)board.world.insert(m2, GroupMember{g});
  (void)board.world.insert(g, GroupMembers{{m1, m2}});
  board.preview.selection = {g};
  auto context = board.context();
  SelectState state;
  init_transform(context, state, TransformMode::move(), {0, 0});
  board.point_at(5, 0);
  update_transform(context, state, 1000.0);

  varkel_core::tools::ToolResponse response;
  append_preview_event(context, state, response, 1000.0);
  const auto& payload = *response.events.at(0).payload;
  EXPECT_EQ(payload["mode"], "move");
  // The selection holds only g, yet the payload names its members, in the order of GroupMembers.
  EXPECT_EQ(payload["primary"], (Json{m1.to_bits(), m2.to_bits()}));
  ASSERT_EQ(payload["transforms"].size(), 2u);  // the part has a preview but follows m1
  for (const auto& entry : payload["transforms"]) {
    EXPECT_TRUE(entry["entity"] == m1.to_bits() || entry["entity"] == m2.to_bits());
    EXPECT_FALSE(entry.contains("width"));  // not a dimension resize
  }
}

}  // namespace
}  // namespace varkel_renderer::tools::select
