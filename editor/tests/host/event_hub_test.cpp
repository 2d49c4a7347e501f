/*
 * Pushes events into a hub, flushes it, and checks what reaches the callback, what stays queued
 * and what lands on the undo and redo stacks. The fixture shares one hub, one history and a list
 * of delivered events. Its flush helper appends to that list, so a test that looks at a second
 * flush by index clears the list first. The small builders above the fixture make actions whose
 * JSON can be compared directly with what the history writes back out.
 */
#include <varkel_editor/host/event_hub.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

namespace varkel_editor::host::event_hub {
namespace {

// The payload starts with nothing but the actions, so any other key seen after delivery was put
// there by the flush.
UIEvent commit(Json actions) { return UIEvent{"world_commit", Json{{"actions", std::move(actions)}}}; }
// The history action despawning the entity of index n, as JSON.
Json numbered(std::uint32_t n) {
  // The second part stays 1, so two actions differ only by n.
  const varkel_core::entity::EntityId entity{n, 1};
  return Json{{"forward", {{{"entity", entity.to_bits()}, {"type", "despawn"}}}}, {"inverse", Json::array()}};
}
// Only the first letter counts: "a" gives index 97, and two names with the same initial would give
// equal actions. The cast keeps a negative char from turning into a huge index.
Json action(const char* name) { return numbered(static_cast<unsigned char>(name[0])); }
// A document mutation deleting the entity of wire id n.
Json op(std::uint64_t n) { return Json{{"entity", n}, {"op", "delete"}}; }
// Inverse ops use ids offset by 100, so op 1 is paired with 101 and a mix-up of the two lists
// would show.
Json action_with_ops(const char* name, std::uint64_t n) {
  Json a = action(name);
  a["ops"] = Json::array({op(n)});
  a["inverse_ops"] = Json::array({op(100 + n)});
  return a;
}
Json entry_json(const history_action::HistoryEntry& entry) { return history_action::entry_to_json(entry); }

class EventHubTest : public ::testing::Test {
 protected:
  // Events are moved into the list and added to its end; nothing here clears it.
  void flush(const Json& selection = Json::array(), bool replaying = false) {
    hub.flush(selection, history, replaying, [this](UIEvent event) { delivered.push_back(std::move(event)); });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& event : delivered) out.push_back(event.name);
    return out;
  }

  // The text becomes the prefix of client_event_id, as in "abc:1".
  EventHub hub{"abc"};
  History history;
  std::vector<UIEvent> delivered;
};

// The input is in milliseconds: 1.0 is 1,000,000 nanoseconds, which is f4240 in hex. Negative
// times clamp to zero.
TEST(ClientId, NanosecondsInLowerCaseHex) {
  EXPECT_EQ(client_id_at(1.0), "f4240");
  EXPECT_EQ(client_id_at(1700000000000.0), "17979cfe362a0000");
  EXPECT_EQ(client_id_at(0.0), "0");
  EXPECT_EQ(client_id_at(-5.0), "0");
}

// Seven pushes become four events: the two commits merge into one at the front, and of three
// previews only the last survives, behind the viewport event that was pushed before it.
TEST_F(EventHubTest, CommitsMergeFirstOthersKeepTheirOrderTheNewestPreviewGoesLast) {
  hub.push(UIEvent{"preview", Json{{"n", 1}}});
  hub.push(commit(Json::array({action("a")})));
  hub.push(UIEvent{"selection", Json::object()});
  hub.push(UIEvent{"preview", Json{{"n", 2}}});
  hub.push(commit(Json::array({action("b"), action("c")})));
  hub.push(UIEvent{"viewport", std::nullopt});
  hub.push(UIEvent{"preview", Json{{"n", 3}}});
  flush(Json::array({7, 9}));

  ASSERT_EQ(names(), (std::vector<std::string>{"world_commit", "selection", "viewport", "preview"}));
  // This refers into the delivered list, so it must not be used after the clear below.
  const Json& payload = *delivered[0].payload;
  EXPECT_EQ(payload["actions"], Json::array({action("a"), action("b"), action("c")}));
  // The merged commits take one number between them, which is why the next flush gets 2.
  EXPECT_EQ(payload["client_event_id"], "abc:1");
  EXPECT_EQ(payload["history_selection_before"], Json::array({7, 9}));
  EXPECT_EQ(payload["history_selection_after"], Json::array({7, 9}));
  EXPECT_FALSE(payload.contains("ops"));
  EXPECT_EQ(*delivered[3].payload, (Json{{"n", 3}}));
  EXPECT_TRUE(hub.queue().empty());

  delivered.clear();
  hub.push(commit(Json::array({action("d")})));
  flush();
  EXPECT_EQ((*delivered[0].payload)["client_event_id"], "abc:2");
}

// Ops are gathered in action order into one payload list and taken off the actions. A single
// action without ops suppresses the whole list, so the receiver never gets one that covers just
// part of the commit.
TEST_F(EventHubTest, OpsTravelOnlyWhenEveryActionHasThem) {
  hub.push(commit(Json::array({action_with_ops("a", 1), action_with_ops("b", 2)})));
  flush();
  const Json& payload = *delivered[0].payload;
  EXPECT_EQ(payload["ops"], Json::array({op(1), op(2)}));
  EXPECT_EQ(payload["actions"], Json::array({action("a"), action("b")}));  // stripped for the wire
  // The history keeps them.
  EXPECT_EQ(entry_json(history.undo_stack.back()), Json::array({action_with_ops("a", 1), action_with_ops("b", 2)}));

  delivered.clear();
  hub.push(commit(Json::array({action_with_ops("a", 1), action("b")})));
  flush();
  EXPECT_FALSE(delivered[0].payload->contains("ops"));
}

// Covers an empty queue, an empty action list, a missing payload and actions that are not an
// array. None of them may use up an event number or add an undo entry.
TEST_F(EventHubTest, EmptyOrMalformedCommitsDeliverNothingAndCountNothing) {
  flush();
  hub.push(commit(Json::array()));
  hub.push(UIEvent{"world_commit", std::nullopt});
  hub.push(UIEvent{"world_commit", Json{{"actions", "x"}}});
  flush();
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(hub.next_event_number(), 1u);
  EXPECT_TRUE(history.undo_stack.empty());
}

// The flush sits inside the loop because commits waiting together would merge into one entry.
// After 201 entries the oldest, number 0, is gone, leaving 1 to 200.
TEST_F(EventHubTest, HistoryPushesTrimsAtTwoHundredAndClearsRedo) {
  // Seeded so that an empty redo stack at the end proves it was cleared.
  history.redo_stack.emplace_back();
  for (std::uint32_t i = 0; i < 201; ++i) {
    hub.push(commit(Json::array({numbered(i)})));
    flush();
  }
  EXPECT_EQ(history.undo_stack.size(), kMaxUndoEntries);
  EXPECT_EQ(entry_json(history.undo_stack.front()), Json::array({numbered(1)}));
  EXPECT_EQ(entry_json(history.undo_stack.back()), Json::array({numbered(200)}));
  EXPECT_TRUE(history.redo_stack.empty());
}

// Recording a replayed commit would add a fresh undo entry and wipe the redo stack, so both must
// stay as they were.
TEST_F(EventHubTest, AReplayDeliversItsCommitButRecordsNothing) {
  history.redo_stack.emplace_back();
  hub.push(commit(Json::array({action("a")})));
  flush(Json::array(), /*replaying=*/true);
  EXPECT_EQ(names(), std::vector<std::string>{"world_commit"});
  EXPECT_TRUE(history.undo_stack.empty());
  EXPECT_EQ(history.redo_stack.size(), 1u);
}

TEST_F(EventHubTest, WithoutACallbackEventsAreDroppedAndHistoryStillKept) {
  hub.push(commit(Json::array({action("a")})));
  hub.flush(Json::array(), history, false, nullptr);
  EXPECT_TRUE(hub.queue().empty());
  EXPECT_EQ(history.undo_stack.size(), 1u);
}

// The late event is queued before the nested flush, so that flush has something it could deliver.
// A count of 1 shows it did not, and the event goes out with the next outer flush.
TEST_F(EventHubTest, ACallbackThatFlushesAgainReachesANoOpAndItsEventsWait) {
  int calls = 0;
  const EventCallback reentrant = [&](UIEvent) {
    ++calls;
    hub.push(UIEvent{"late", std::nullopt});
    hub.flush(Json::array(), history, false, [&](UIEvent) { ++calls; });
  };
  hub.push(UIEvent{"first", std::nullopt});
  hub.flush(Json::array(), history, false, reentrant);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(hub.queue().size(), 1u);
  EXPECT_EQ(hub.queue()[0].name(), "late");
  flush();
  EXPECT_EQ(names(), std::vector<std::string>{"late"});
}

// Fault mended: a callback that threw left the hub delivering, and every later flush did nothing.
TEST_F(EventHubTest, ACallbackThatThrowsLosesNothingItWasNotHanded) {
  bool thrown = false;
  // Throws on the first event it gets, before storing it, and works normally from then on.
  const EventCallback fails_once = [&](UIEvent event) {
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("session gone");
    }
    delivered.push_back(std::move(event));
  };
  hub.push(commit(Json::array({action("a")})));
  hub.push(UIEvent{"selection", Json::object()});
  hub.push(UIEvent{"viewport", std::nullopt});
  // The exception must not leave flush, or the test would fail here. Delivery stops at the throw,
  // so the other two events stay queued.
  hub.flush(Json::array(), history, false, fails_once);
  EXPECT_TRUE(delivered.empty());
  // The commit happened, so its undo entry is kept.
  EXPECT_EQ(history.undo_stack.size(), 1u);

  hub.push(commit(Json::array({action("b")})));
  hub.flush(Json::array(), history, false, fails_once);
  // Events left from the failed flush go out ahead of the new commit, although a commit otherwise
  // comes first. The lost commit used number 1, so this one carries 2.
  EXPECT_EQ(names(), (std::vector<std::string>{"selection", "viewport", "world_commit"}));
  EXPECT_EQ((*delivered[2].payload)["client_event_id"], "abc:2");
  EXPECT_EQ(history.undo_stack.size(), 2u);
}

}  // namespace
}  // namespace varkel_editor::host::event_hub
