// What a tick takes from the open boards: remote updates of the active board only, the
// queues taken whole or dropped, and the boards asked to reload closed.
#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_client/realtime/queue.hpp>
#include <varkel_desktop_qt/board_tick.hpp>
#include <varkel_session/board_load.hpp>

namespace varkel_desktop_qt {
namespace {

namespace realtime = varkel_client::realtime;
using varkel_base::json::Json;

constexpr std::uint64_t kFirst = (std::uint64_t{1} << 32) | 1;
constexpr std::uint64_t kSent = (std::uint64_t{1} << 32) | 2;

varkel_core::world_command::WorldCommand spawn(std::uint64_t id) {
  auto command = varkel_core::world_command::from_json(
      Json{{"type", "spawn"},
           {"entity", id},
           {"components",
            Json::array({{{"type", "entity_type"}, {"entity_type", "shape-element"}},
                         {{"type", "transform"}, {"position", {1.0, 2.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}})}});
  return std::move(command.value());
}

// Boards "a" and "b", each with one element and a queue of remote updates the test fills.
class BoardTick : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string id : {"a", "b"}) {
      varkel_session::fetched::Fetched record;
      record.commands.push_back(spawn(kFirst));
      auto board = varkel_session::board_load::load_board(std::move(record), {std::nullopt, "Tester"});
      ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
      board->board_id = id;
      auto [sender, receiver] = realtime::make_queue<realtime::RemoteUpdate>();
      board->remote_updates_rx.emplace(std::move(receiver));
      remote.emplace(id, std::move(sender));
      boards.add(std::move(*board));
    }
    boards.set_active("a");
  }
  void send(const std::string& board_id) {
    realtime::remote::Commands commands;
    commands.commands.push_back(spawn(kSent));
    ASSERT_TRUE(remote.at(board_id).push(std::move(commands)));
  }
  bool shows_sent(const std::string& board_id) {
    return boards.find(board_id)->host->world.lookup_synced({kSent}).has_value();
  }

  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config, clock};
  std::map<std::string, realtime::Sender<realtime::RemoteUpdate>> remote;
};

TEST_F(BoardTick, RemoteUpdatesReachOnlyTheActiveBoardAndAnInactiveOnesWaitForItsFirstActiveTick) {
  send("b");
  (void)take_board_tick(boards);
  EXPECT_FALSE(shows_sent("b"));
  EXPECT_EQ(boards.last_remote_shared(), 0U);

  clock.advance(40.0);
  boards.set_active("b");
  (void)take_board_tick(boards);
  EXPECT_TRUE(shows_sent("b"));
  EXPECT_FALSE(shows_sent("a"));
  // The stamp the tick period reads: 16 ms ticks for a while after a remote change.
  EXPECT_EQ(boards.last_remote_shared(), 1'000'040U);
}

TEST_F(BoardTick, QueuesAreTakenWholeAndThoseNothingReadsYetAreEmptied) {
  auto& events = boards.events();
  events.tool_change = "laser";
  events.external_urls = {"https://a"};
  events.reaction_events = {{"reaction_click", Json{{"sticker_id", 3}}}};
  events.table_events = {{"table_add_row", Json::object()}};
  events.vote_events = {Json::object()};
  events.plugin_selection_updates.push_back({"shape", {1}, Json::object()});
  const auto tick = take_board_tick(boards);
  EXPECT_EQ(tick.tool_change, "laser");
  EXPECT_EQ(tick.external_urls, std::vector<std::string>{"https://a"});
  EXPECT_EQ(tick.reaction_events.size(), 1U);
  EXPECT_FALSE(events.tool_change);
  EXPECT_TRUE(events.external_urls.empty() && events.reaction_events.empty() && events.vote_events.empty() &&
              events.plugin_selection_updates.empty());
  // The session answers the tables' click actions at its next step.
  EXPECT_EQ(events.table_events.size(), 1U);
  // No frame yet: nothing of a snapshot.
  EXPECT_TRUE(tick.titles.empty());
  EXPECT_FALSE(tick.selection);
}

TEST_F(BoardTick, TheViewIsTheActiveBoardsLastFrameWithItsCursorsAndTheirSwitch) {
  boards.presence().cursors["u1"] = {"Boris", clock.now_ms(), 0.0f, 0.0f, {1, 2, 3}};
  ASSERT_TRUE(boards.step());
  const auto tick = take_board_tick(boards);
  EXPECT_GT(tick.view.viewport.width, 0.0F);
  EXPECT_EQ(tick.view.zoom_percent, 100);
  EXPECT_FALSE(tick.view.can_undo || tick.view.can_redo);
  ASSERT_EQ(tick.view.remote_cursors.size(), 1U);
  EXPECT_EQ(tick.view.remote_cursors[0].name, "Boris");
  EXPECT_EQ(tick.view.remote_cursors[0].rgb, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_TRUE(tick.view.remote_cursors_shown);

  boards.set_remote_cursors_visible(false);
  ASSERT_TRUE(boards.step());
  EXPECT_FALSE(take_board_tick(boards).view.remote_cursors_shown);
  // Board "b" has drawn no frame: "a"'s picture is not its view.
  boards.set_active("b");
  EXPECT_EQ(take_board_tick(boards).view, varkel_shell::BoardView{});
}

TEST_F(BoardTick, ABoardAskedToReloadIsClosedAndForgottenOnce) {
  state.push_resync_request("a");
  EXPECT_TRUE(state.begin_fetch("a"));
  const auto tick = take_board_tick(boards);
  EXPECT_EQ(tick.reloads, std::vector<std::string>{"a"});
  EXPECT_EQ(boards.find("a"), nullptr);
  EXPECT_NE(boards.find("b"), nullptr);
  EXPECT_FALSE(state.is_loaded("a"));
  // Its fetch may start again.
  EXPECT_TRUE(state.begin_fetch("a"));
  EXPECT_TRUE(take_board_tick(boards).reloads.empty());
}

}  // namespace
}  // namespace varkel_desktop_qt
