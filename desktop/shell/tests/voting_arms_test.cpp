// The voting arms and the tick's voting steps: what each message asks of the service, answers
// taken only for the active board, and other clients' records handed to the board's badges.
#include <gtest/gtest.h>

#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using testing::lines;
using varkel_base::json::Json;

// Whole epoch milliseconds, exact in a double. The tests measure session ends from this start, so
// a session runs out only when a test advances the manual clock.
constexpr double kVoteClock = 1'700'000'000'000.0;

// Signs in u-anna with tab 1, board b-1, active. Tab 0 has no board id and b-2 is open but not
// active, which gives the tests a missing board and a wrong one.
struct VotingArms {
  varkel_base::clock::ManualClock clock{kVoteClock};
  testing::FakeSession session;
  App app = testing::restored_app({Tab{std::nullopt, "Home"}, Tab{"b-1", "Plan"}, Tab{"b-2", "Map"}}, 1);

  VotingArms() { app.sign_in.user = UserInfo{"u-anna", "anna", "", "", "", std::nullopt}; }
  // The context is built anew for each message around the same clock, so a clock advanced between
  // two sends is seen by the second.
  Task task(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
  Lines send(Message message) { return lines(task(std::move(message))); }
  // Replaces the selection directly in the app's state, so no message or task comes from
  // selecting.
  void select(std::vector<std::uint64_t> ids) {
    SelectionState state;
    for (const auto id : ids) state.items.push_back(SelItem{id, "shape", {}, false, nullptr});
    app.selection.current = state;
  }
  Lines tick() { return lines(task(Message::make<Tag::Tick>())); }
};

// The default starter is u-boris, which makes the signed-in u-anna an invited user. Passing
// "u-anna" makes her the starter. The session ends one minute after the clock's start.
Json active_session(std::string sid, double rev, std::string starter = "u-boris") {
  return Json{{"sessionId", std::move(sid)}, {"rev", rev}, {"status", "active"},
              {"startedBy", std::move(starter)}, {"endsAt", kVoteClock + 60'000}};
}

Message loaded(std::string board, JsonResult result) {
  return Message::make<Tag::VoteStateLoaded>(ShareJson{std::move(board), std::move(result)});
}

TEST(VotingArmsTest, TheSetupClampsItsNumbersAndStartsOnlyWithTwoElements) {
  VotingArms t;
  (void)t.send(Message::make<Tag::VotingSetVotes>(0));
  EXPECT_EQ(t.app.voting.setup_votes, 1);
  (void)t.send(Message::make<Tag::VotingSetVotes>(25));
  EXPECT_EQ(t.app.voting.setup_votes, 20);
  (void)t.send(Message::make<Tag::VotingSetMinutes>(90));
  EXPECT_EQ(t.app.voting.setup_minutes, 60);
  (void)t.send(Message::make<Tag::VotingAnonymousToggle>());

  (void)t.send(Message::make<Tag::VotingSetupOpen>());
  // One element is below the minimum of two: no request goes out, yet the setup dialog closes all
  // the same.
  t.select({7});
  EXPECT_EQ(t.send(Message::make<Tag::VotingStart>()), Lines{});
  EXPECT_FALSE(t.app.voting.setup_open);

  // 4294967297 is 2^32 + 1, so an id cut to 32 bits would show up as 1 in the request. The votes
  // and minutes sent are the clamped 20 and 60, and the one toggle has turned anonymous off.
  t.select({7, 4294967297});
  EXPECT_EQ(t.send(Message::make<Tag::VotingStart>()),
            Lines{"start voting b-1 [7 4294967297] votes 20 minutes 60 anonymous false"});
}

TEST(VotingArmsTest, EachControlAsksTheServiceForTheActiveBoard) {
  VotingArms t;
  (void)t.send(loaded("b-1", active_session("s", 1)));
  // The prompt appears because u-boris started the session and the record carries no answer of
  // this user.
  EXPECT_TRUE(t.app.voting.join_prompt);
  EXPECT_EQ(t.send(Message::make<Tag::VotingJoin>()), Lines{"voting joined b-1"});
  EXPECT_FALSE(t.app.voting.join_prompt);
  // The answered session's id is kept so that later records of the same session do not prompt
  // again.
  EXPECT_EQ(t.app.voting.answered_session, "s");
  EXPECT_EQ(t.send(Message::make<Tag::VotingDecline>()), Lines{"voting declined b-1"});
  EXPECT_EQ(t.send(Message::make<Tag::VotingFinish>()), Lines{"finish voting b-1"});
  EXPECT_EQ(t.send(Message::make<Tag::VotingEnd>()), Lines{"end voting b-1"});

  // The home tab has no board id, so the same message has no board to name and yields no request.
  t.app.tabs.active = 0;
  EXPECT_EQ(t.send(Message::make<Tag::VotingEnd>()), Lines{});
}

TEST(VotingArmsTest, AnswersAreTakenForTheActiveBoardOnlyAndHandedToItsBadges) {
  VotingArms t;
  (void)t.send(loaded("b-2", active_session("s", 1)));
  // The answer for b-2 arrives while b-1 is active and is dropped whole: neither the state nor the
  // badges see it.
  EXPECT_EQ(t.app.voting.state, std::nullopt);
  EXPECT_TRUE(t.session.board_calls.empty());

  (void)t.send(loaded("b-1", std::unexpected(std::string("voting get failed: HTTP 500"))));
  EXPECT_EQ(t.app.voting.state, std::nullopt);

  // Four answers follow with revisions 2, 2, 1 and 3. The first is taken, the repeat and the older
  // one are skipped, and 3 is taken although it has no counts.
  Json first = active_session("s", 2);
  first["counts"] = {{"7", 3}};
  (void)t.send(loaded("b-1", first));
  (void)t.send(loaded("b-1", active_session("s", 2)));
  (void)t.send(loaded("b-1", active_session("s", 1)));
  (void)t.send(loaded("b-1", active_session("s", 3)));
  EXPECT_EQ(t.app.voting.rev, 3);
  // Revision 3 left the counts out, so those of revision 2 stay.
  EXPECT_EQ((*t.app.voting.state)["counts"], (Json{{"7", 3}}));
  ASSERT_FALSE(t.session.board_calls.empty());
  // The badges get the merged session, not the record as it arrived.
  EXPECT_EQ(t.session.board_calls.back(), "config voting " + varkel_base::json::dump(*t.app.voting.state));

  (void)t.send(Message::make<Tag::VotingDismiss>());
  EXPECT_EQ(t.session.board_calls.back(), R"(config voting {"status":"none"})");
}

TEST(VotingArmsTest, TheTickTakesOtherClientsRecordsEndsSessionsAndSendsVotes) {
  VotingArms t;
  // Both records come in one tick and are applied in order, revision 1 and then 2, but the badges
  // are handed the session once, after the last.
  t.session.board_tick.voting_records = {active_session("s", 1, "u-anna"), active_session("s", 2, "u-anna")};
  // A candidate given as text becomes a vote, while the number 5 is skipped.
  t.session.board_tick.vote_events = {Json{{"candidate", "4294967297"}}, Json{{"candidate", 5}}};
  EXPECT_EQ(t.tick(), Lines{"vote 4294967297 b-1"});
  EXPECT_EQ(t.app.voting.rev, 2);
  EXPECT_EQ(t.session.board_calls, Lines{"config voting " + varkel_base::json::dump(*t.app.voting.state)});

  // Nothing new: nothing handed on.
  EXPECT_EQ(t.tick(), Lines{});
  EXPECT_EQ(t.session.board_calls.size(), 1u);

  // Time is over: ended here, and this user started it, so the service is told.
  t.clock.advance(60'000);
  // The clock now equals endsAt exactly, which already counts as over.
  EXPECT_EQ(t.tick(), Lines{"end voting b-1"});
  EXPECT_EQ(status(t.app.voting), "ended");
  EXPECT_EQ(t.session.board_calls.size(), 2u);
  // The session is already ended, so the request to end it is not repeated.
  EXPECT_EQ(t.tick(), Lines{});
}

TEST(VotingArmsTest, AnotherStartersSessionEndsHereWithoutAskingTheService) {
  VotingArms t;
  (void)t.send(loaded("b-1", active_session("s", 1)));
  // One second past the end. The session closes locally, but u-boris started it, so this client
  // sends no request.
  t.clock.advance(61'000);
  EXPECT_EQ(t.tick(), Lines{});
  EXPECT_EQ(status(t.app.voting), "ended");
}

}  // namespace
}  // namespace varkel_shell
