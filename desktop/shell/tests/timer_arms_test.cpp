// The shared countdown's messages and tick steps, one timer per open board.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "fake_players.hpp"
#include "drive.hpp"
#include "fake_session.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::json::Json;

constexpr double kTimerClock = 1'000'000.0;

struct TimerArms {
  varkel_base::clock::ManualClock clock{kTimerClock};
  testing::FakeSession session;
  testing::FakePlayers players;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"b-a", "A"}, Tab{"b-b", "B"}}, 1);

  void send(Message message) { (void)testing::drive(app, std::move(message), UpdateContext{clock, players}, session); }
  void tick() { send(Message::make<Tag::Tick>()); }
  Timer& on(const std::string& board) { return app.timers[board]; }
  Lines sent() { return std::exchange(session.board_calls, {}); }
};

// A running state without an end would end at once, so each carries one a minute ahead.
Json state(double rev, std::string status, Json more = Json::object()) {
  more["rev"] = rev;
  if (!more.contains("endsAt")) more["endsAt"] = kTimerClock + 60'000;
  more["status"] = std::move(status);
  return more;
}

TEST(TimerArmsTest, AdjustingKeepsEachStatesLimits) {
  TimerArms t;
  t.send(Message::make<Tag::TimerSetDuration>(10));
  EXPECT_EQ(t.on("b-a").duration_sec, 30);
  t.send(Message::make<Tag::TimerAdjust>(-30));
  EXPECT_EQ(t.on("b-a").duration_sec, 30);
  EXPECT_EQ(t.on("b-a").remaining_sec, 30);
  t.send(Message::make<Tag::TimerAdjust>(6000));
  EXPECT_EQ(t.on("b-a").duration_sec, 5999);
  t.send(Message::make<Tag::TimerAdjust>(INT64_MIN));
  EXPECT_EQ(t.on("b-a").duration_sec, 30);
  // Every change is shared with the board, each with a newer revision.
  const auto calls = t.sent();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back(), "timer b-a idle 30 30 1000003");
}

TEST(TimerArmsTest, PausingStoresTheSecondsLeftRoundedUpAndResumingEndsThatMuchLater) {
  TimerArms t;
  t.send(Message::make<Tag::TimerStartPause>());
  EXPECT_EQ(t.on("b-a").ends_at, kTimerClock + 300'000);
  t.clock.advance(300'000 - 12'300);
  t.send(Message::make<Tag::TimerStartPause>());
  EXPECT_EQ(t.on("b-a").status, TimerStatus::Paused);
  EXPECT_EQ(t.on("b-a").remaining_sec, 13);
  t.clock.advance(5'000);
  t.send(Message::make<Tag::TimerStartPause>());
  EXPECT_EQ(t.on("b-a").ends_at, t.clock.now_ms() + 13'000);
}

TEST(TimerArmsTest, ACountdownCutToNothingEndsOnTheNextTickWithOneTone) {
  TimerArms t;
  t.send(Message::make<Tag::TimerStartPause>());
  (void)t.sent();
  t.send(Message::make<Tag::TimerAdjust>(-600));
  EXPECT_EQ(t.sent().size(), 1u);
  t.tick();
  // The cut also shortened the duration, which the stopped timer shows again.
  EXPECT_EQ(t.on("b-a").status, TimerStatus::Stopped);
  EXPECT_EQ(t.on("b-a").remaining_sec, 1);
  EXPECT_EQ(t.players.calls, Lines{"beep"});
  const auto calls = t.sent();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].starts_with("timer b-a idle 1 1")) << calls[0];
  t.tick();
  EXPECT_EQ(t.players.calls.size(), 1u);
}

TEST(TimerArmsTest, ClosingAnIdleTimerOnlyHidesThePanel) {
  TimerArms t;
  t.send(Message::make<Tag::TimerPanelToggle>());
  EXPECT_TRUE(t.on("b-a").shown);
  t.send(Message::make<Tag::TimerClose>());
  EXPECT_FALSE(t.on("b-a").shown);
  EXPECT_TRUE(t.sent().empty());
}

TEST(TimerArmsTest, ReceivedStatesAreTakenByRevisionAndWithinTheTimersLimits) {
  TimerArms t;
  t.on("b-a").rev = 3;
  t.session.board_tick.timer_states = {state(3, "running"), state(5, "running", {{"durationSec", 120}}),
                                       state(4, "paused")};
  t.tick();
  EXPECT_EQ(t.on("b-a").rev, 5);
  EXPECT_EQ(t.on("b-a").status, TimerStatus::Running);
  EXPECT_EQ(t.on("b-a").duration_sec, 120);
  EXPECT_TRUE(t.on("b-a").shown);

  // A running state opens the panel the user closed; a word other than running or paused is idle.
  t.on("b-a").shown = false;
  t.session.board_tick.timer_states = {state(6, "paused", {{"remainingSec", 40}})};
  t.tick();
  EXPECT_TRUE(t.on("b-a").shown);
  t.session.board_tick.timer_states = {state(7, "stopped")};
  t.tick();
  EXPECT_EQ(t.on("b-a").status, TimerStatus::Stopped);

  // Numbers beyond the limits are brought within them; an end too far ahead is none.
  t.session.board_tick.timer_states = {
      state(8, "paused", {{"durationSec", -5}, {"remainingSec", 1'000'000'000'000}, {"endsAt", 1e300}})};
  t.tick();
  EXPECT_EQ(t.on("b-a").duration_sec, 1);
  EXPECT_EQ(t.on("b-a").remaining_sec, 5999);
  EXPECT_EQ(t.on("b-a").ends_at, std::nullopt);
}

TEST(TimerArmsTest, RevisionsNoLocalChangeCouldOutrankAreIgnored) {
  TimerArms t;
  t.session.board_tick.timer_states = {state(1e300, "running"), state(kTimerClock + 2 * 86'400'000.0, "running")};
  t.tick();
  EXPECT_EQ(t.on("b-a").rev, 0);
  EXPECT_EQ(t.on("b-a").status, TimerStatus::Stopped);
  // A local change still reaches the others with a revision they take.
  t.send(Message::make<Tag::TimerStartPause>());
  EXPECT_EQ(t.on("b-a").rev, kTimerClock);
}

TEST(TimerArmsTest, EachBoardKeepsItsOwnTimerAndItsEndGoesToThatBoardOnly) {
  TimerArms t;
  t.send(Message::make<Tag::TimerPanelToggle>());
  t.send(Message::make<Tag::TimerStartPause>());
  (void)t.sent();
  t.send(Message::make<Tag::SelectTab>(2));
  EXPECT_EQ(t.sent(), (Lines{"new board background 1 1 1"})) << "the board is loaded";
  EXPECT_FALSE(t.app.timers["b-b"].shown);
  EXPECT_EQ(t.app.timers["b-b"].status, TimerStatus::Stopped);
  t.clock.advance(300'000);
  t.tick();
  const auto calls = t.sent();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].starts_with("timer b-a idle")) << calls[0];

  // A closed tab takes its timer with it.
  t.send(Message::make<Tag::CloseTab>(1));
  EXPECT_FALSE(t.app.timers.contains("b-a"));
}

}  // namespace
}  // namespace varkel_shell
