// The voting model: which session records it takes, what the panels read of the held session,
// and the dialogs' changes.
#include <gtest/gtest.h>

#include <varkel_shell/voting.hpp>

namespace varkel_shell {
namespace {

using varkel_base::json::Json;

constexpr double kVotingNow = 1'700'000'000'000.0;

// A session started by u-boris that ends a minute from now. It has no myStatus, so u-anna counts
// as not having answered.
Json voting_session(std::string sid, double rev, std::string status = "active") {
  return Json{{"sessionId", std::move(sid)}, {"rev", rev}, {"status", std::move(status)},
              {"startedBy", "u-boris"},      {"endsAt", kVotingNow + 60'000}};
}

// Applies the record to an empty model as u-anna, so the real rules decide. The result may hold no
// session when the record is refused.
Voting voting_holding(const Json& record) {
  Voting voting;
  apply_json(voting, record, "u-anna", kVotingNow);
  return voting;
}

TEST(VotingTest, ClosedOrStatuslessRecordsClearEverything) {
  // A null, a closed status, an object without a status and a bare string all count as no session.
  // Each starts from a held session with its prompt up, so the clearing can be seen.
  for (const Json& record : {Json(nullptr), Json{{"status", "closed"}}, Json{{"sessionId", "s"}}, Json("active")}) {
    Voting voting = voting_holding(voting_session("s", 1));
    ASSERT_TRUE(voting.join_prompt);
    apply_json(voting, record, "u-anna", kVotingNow);
    EXPECT_EQ(voting.state, std::nullopt) << record;
    EXPECT_EQ(voting.rev, 0.0);
    EXPECT_FALSE(voting.join_prompt);
    EXPECT_EQ(status(voting), "none");
  }
}

TEST(VotingTest, EndedSessionsThisClientNeverHeldAreShownOnlyFifteenMinutes) {
  // Fifteen minutes are 900,000 ms. An end exactly that long ago is still shown, and one
  // millisecond more is refused.
  Json stale = voting_session("s", 1, "ended");
  stale["endsAt"] = kVotingNow - 900'001;
  EXPECT_EQ(voting_holding(stale).state, std::nullopt);
  stale["endsAt"] = kVotingNow - 900'000;
  EXPECT_EQ(status(voting_holding(stale)), "ended");

  // The session held before it ended is shown however late its end comes.
  Voting voting = voting_holding(voting_session("s", 1));
  // More than 83 minutes late, far past the limit for unknown sessions, but this client already
  // holds the session. The revision must also rise to 2, or the record would be skipped as old.
  stale["endsAt"] = kVotingNow - 5'000'000;
  stale["rev"] = 2;
  apply_json(voting, stale, "u-anna", kVotingNow);
  EXPECT_EQ(status(voting), "ended");
}

TEST(VotingTest, ClosedResultsStayClosedAtAHigherRevision) {
  Voting voting = voting_holding(voting_session("s", 1, "ended"));
  // Closing the results remembers the session's id, and that id, not the revision, keeps revision
  // 9 out.
  dismiss_results(voting);
  EXPECT_EQ(voting.dismissed_session, "s");
  apply_json(voting, voting_session("s", 9, "ended"), "u-anna", kVotingNow);
  EXPECT_EQ(voting.state, std::nullopt);
}

TEST(VotingTest, TheHeldSessionMovesOnlyForwardAndKeepsWhatANewRecordLeavesOut) {
  Json first = voting_session("s", 2);
  first["counts"] = {{"a", 1}};
  first["anonymous"] = true;
  Voting voting = voting_holding(first);

  // An equal revision counts as already seen: the count stays 1 and does not become 7.
  Json equal = voting_session("s", 2);
  equal["counts"] = {{"a", 7}};
  apply_json(voting, equal, "u-anna", kVotingNow);
  EXPECT_EQ((*voting.state)["counts"]["a"], 1);

  // This record leaves out anonymous, startedBy and endsAt. The keys it has replace the held ones,
  // so the count becomes 4, and the missing ones keep their earlier values.
  Json later{{"sessionId", "s"}, {"rev", 3}, {"status", "active"}, {"counts", {{"a", 4}}}};
  apply_json(voting, later, "u-anna", kVotingNow);
  EXPECT_EQ(voting.rev, 3);
  EXPECT_EQ((*voting.state)["counts"]["a"], 4);
  EXPECT_TRUE(anonymous(voting));
  EXPECT_EQ(started_by(voting), "u-boris");
}

TEST(VotingTest, RevisionsNoPeerCanCountPastAreIgnored) {
  // 9007199254740992 is 2^53, where adding 1 to a double no longer changes it. A held revision
  // that large could never be passed by an ordinary next one, so such records are skipped and the
  // held revision stays 2.
  for (const double rev : {1e300, 9007199254740992.0}) {
    Voting voting = voting_holding(voting_session("s", 2));
    Json huge = voting_session("s", rev);
    huge["counts"] = {{"a", 9}};
    apply_json(voting, huge, "u-anna", kVotingNow);
    EXPECT_EQ(voting.rev, 2) << rev;
    EXPECT_FALSE(voting.state->contains("counts"));
    // The next ordinary revision still reaches this client.
    apply_json(voting, voting_session("s", 3, "ended"), "u-anna", kVotingNow);
    EXPECT_EQ(status(voting), "ended");
  }
}

TEST(VotingTest, ANewSessionInvitesThoseWhoNeitherStartedNorAnsweredIt) {
  Voting voting = voting_holding(voting_session("s", 1));
  EXPECT_TRUE(voting.join_prompt);
  answer_invitation(voting);
  EXPECT_FALSE(voting.join_prompt);
  EXPECT_EQ(voting.answered_session, "s");
  // Drops the session by hand but leaves answered_session, so the record below arrives as a new
  // one and only the remembered answer can hold the prompt back.
  voting.state.reset();
  voting.rev = 0;
  apply_json(voting, voting_session("s", 4), "u-anna", kVotingNow);
  EXPECT_FALSE(voting.join_prompt);

  Voting starter;
  // Here the reading user is the starter named in the record, so there is nobody to invite.
  apply_json(starter, voting_session("t", 1), "u-boris", kVotingNow);
  EXPECT_FALSE(starter.join_prompt);
  EXPECT_TRUE(i_am_starter(starter, "u-boris"));
  Json answered = voting_session("t", 1);
  // A record that already has this user's answer does not prompt, even in a model that remembers
  // no answer.
  answered["myStatus"] = "declined";
  EXPECT_FALSE(voting_holding(answered).join_prompt);
}

TEST(VotingTest, PresenceRecordsCarryTheSendersOwnAnswerWhichIsNotThisUsers) {
  Json mine = voting_session("s", 1);
  mine["myStatus"] = "declined";
  mine["myVotesUsed"] = 0;
  Voting voting = voting_holding(mine);

  // The sender's myStatus, myVotesUsed and myFinished describe the sender. With the Presence
  // source they are left out, so this user's decline and zero votes stay.
  Json theirs = voting_session("s", 2);
  theirs["myStatus"] = "joined";
  theirs["myVotesUsed"] = 3;
  theirs["myFinished"] = true;
  apply_json(voting, theirs, "u-anna", kVotingNow, VotingSource::Presence);
  EXPECT_EQ((*voting.state)["myStatus"], "declined");
  EXPECT_EQ(my_votes_used(voting), 0);
  EXPECT_FALSE(my_finished(voting));

  // The starter's record of a new session still invites this user.
  Voting fresh;
  // The starter's own "joined" must not be taken as this user's answer. It is removed before the
  // prompt is decided, and the new session is held without a myStatus.
  Json started = voting_session("t", 1);
  started["myStatus"] = "joined";
  apply_json(fresh, started, "u-anna", kVotingNow, VotingSource::Presence);
  EXPECT_TRUE(fresh.join_prompt);
  EXPECT_FALSE(fresh.state->contains("myStatus"));
}

TEST(VotingTest, TimeLeftRoundsUpAndStopsAtZero) {
  // 59.2 seconds round up to 60, so the label reaches 0:00 only when the time is really over. An
  // hour reads 60:00 because minutes are not carried into hours, and an end already past gives
  // zero, not a wrapped unsigned number.
  const struct {
    double ends_in_ms;
    std::uint64_t seconds;
    const char* label;
  } cases[] = {{59'200, 60, "1:00"}, {125'000, 125, "2:05"}, {3'600'000, 3600, "60:00"}, {-1, 0, "0:00"}};
  for (const auto& c : cases) {
    Json record = voting_session("s", 1);
    record["endsAt"] = kVotingNow + c.ends_in_ms;
    const Voting voting = voting_holding(record);
    EXPECT_EQ(remaining_sec(voting, kVotingNow), c.seconds) << c.label;
    EXPECT_EQ(remaining_label(voting, kVotingNow), c.label);
  }
  Json nan_end = voting_session("s", 1);
  // An end that is not a number leaves no time rather than failing.
  nan_end["endsAt"] = "soon";
  EXPECT_EQ(remaining_sec(voting_holding(nan_end), kVotingNow), 0);
  // An ended session has no time left, even when the clock stands well before its endsAt.
  EXPECT_EQ(remaining_sec(voting_holding(voting_session("s", 1, "ended")), kVotingNow - 10'000'000), 0);
}

TEST(VotingTest, AnActiveSessionWhoseTimeIsOverEndsHere) {
  Voting voting = voting_holding(voting_session("s", 1));
  EXPECT_FALSE(end_when_over(voting, kVotingNow));
  // Returns true on the change itself, with the end instant included, and false once the session
  // is ended, so a caller can act on it once per session.
  EXPECT_TRUE(end_when_over(voting, kVotingNow + 60'000));
  EXPECT_EQ(status(voting), "ended");
  EXPECT_FALSE(voting.join_prompt);
  EXPECT_FALSE(end_when_over(voting, kVotingNow + 60'000));
}

TEST(VotingTest, ResultsRankCandidatesAndNameTheirVoters) {
  Json record = voting_session("s", 1, "ended");
  // The 7 is not text and is skipped, leaving four candidates.
  record["candidateIds"] = {"a", "b", 7, "c", "d"};
  record["counts"] = {{"a", 2}, {"b", 5}, {"c", 2}, {"d", -3}};
  // u-anna is found among the participants, u-nobody is not and reads "?", and the 3 is no id and
  // is dropped.
  record["voters"] = {{"b", {"u-anna", "u-nobody", 3}}};
  record["participants"] = {{{"userId", "u-anna"}, {"name", "Анна"}, {"status", "joined"}, {"done", true}},
                            {{"userId", "u-ivan"}, {"name", 5}, {"status", "joined"}},
                            {{"userId", "u-oleg"}, {"name", "Олег"}, {"status", "declined"}}};
  const Voting voting = voting_holding(record);
  // The order is b with 5, a and c with 2 each, then d, whose count of -3 reads as 0.
  EXPECT_EQ(results(voting), (std::vector<VotingResult>{{5, {"Анна", "?"}}, {2, {}}, {2, {}}, {0, {}}}));
  // Oleg declined and is left out. Ivan's name is not text, so it reads "?", and his missing done
  // flag counts as false.
  EXPECT_EQ(joined_participants(voting),
            (std::vector<VotingParticipant>{{"Анна", std::nullopt, true}, {"?", std::nullopt, false}}));
  EXPECT_EQ(voted_count(voting), 1u);

  for (const Json& count : {Json(1.5), Json("4"), Json(-1)}) {
    Json odd = record;
    odd["counts"] = {{"a", count}};
    EXPECT_EQ(results(voting_holding(odd)).back().count, 0u) << count;
  }
  EXPECT_TRUE(results(Voting{}).empty());
}

TEST(VotingTest, TheBadgesReadTheHeldSessionOrNone) {
  EXPECT_EQ(plugin_config(Voting{}), (Json{{"status", "none"}}));
  const Voting voting = voting_holding(voting_session("s", 1));
  EXPECT_EQ(plugin_config(voting), *voting.state);
}

// Votes stay within 1 to 20 and minutes within 1 to 60; a number outside is moved to the nearer
// bound, not refused.
TEST(VotingTest, TheSetupKeepsItsNumbersInRange) {
  Voting voting;
  set_setup_votes(voting, 0);
  EXPECT_EQ(voting.setup_votes, 1);
  set_setup_votes(voting, 21);
  EXPECT_EQ(voting.setup_votes, 20);
  set_setup_minutes(voting, -4);
  EXPECT_EQ(voting.setup_minutes, 1);
  set_setup_minutes(voting, 61);
  EXPECT_EQ(voting.setup_minutes, 60);
  toggle_setup_anonymous(voting);
  // Anonymous voting is on by default, so one toggle turns it off.
  EXPECT_FALSE(voting.setup_anonymous);
  open_setup(voting);
  start_setup(voting);
  EXPECT_FALSE(voting.setup_open);
}

}  // namespace
}  // namespace varkel_shell
