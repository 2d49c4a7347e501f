// What the voting panels show for the states the users meet.
#include <gtest/gtest.h>

#include <varkel_shell/voting_panels.hpp>

namespace varkel_shell::voting_panels {
namespace {

using varkel_base::json::Json;

constexpr double kPanelNow = 1'700'000'000'000.0;

// Fills in a session with 90 seconds left, active unless the case gives a status. It writes the
// state directly, without the model's rules for taking records, so join_prompt stays false until a
// test sets it.
Voting held(Json state) {
  Voting voting;
  state["sessionId"] = "s";
  state["endsAt"] = kPanelNow + 90'000;
  if (!state.contains("status")) state["status"] = "active";
  voting.state = std::move(state);
  return voting;
}

// The participant has joined in every case; only the done flag, which the progress counts read,
// varies.
Json participant(std::string id, std::string name, bool done) {
  return Json{{"userId", std::move(id)}, {"name", std::move(name)}, {"status", "joined"}, {"done", done}};
}

TEST(VotingPanelsTest, TheSetupStartsOnlyWithTwoSelectedElements) {
  Voting voting;
  voting.setup_open = true;
  // The third argument is the number of selected elements: one is too few, so the panel shows but
  // cannot start.
  const auto one = panels(voting, "u-anna", 1, kPanelNow).setup;
  ASSERT_TRUE(one);
  EXPECT_EQ(one->hint, "Выделите минимум 2 объекта, чтобы голосовать за них");
  EXPECT_FALSE(one->can_start);
  const auto three = panels(voting, "u-anna", 3, kPanelNow).setup;
  EXPECT_EQ(three->hint, "Выбрано объектов: 3");
  EXPECT_TRUE(three->can_start);
  // The same three elements give no setup panel while the dialog is not open.
  EXPECT_EQ(panels(Voting{}, "u-anna", 3, kPanelNow).setup, std::nullopt);
}

TEST(VotingPanelsTest, TheInvitationNamesTheStarter) {
  Voting voting = held({{"startedBy", "u-boris"}, {"anonymous", true},
                        {"participants", {participant("u-boris", "Борис", false)}}});
  voting.join_prompt = true;
  const auto invitation = panels(voting, "u-anna", 0, kPanelNow).invitation;
  ASSERT_TRUE(invitation);
  EXPECT_EQ(invitation->from, "от Борис");
  EXPECT_EQ(invitation->mode, "Голоса анонимны");
  // 90,000 ms left is 90 seconds, shown as 1:30.
  EXPECT_EQ(invitation->remaining, "Осталось: 1:30");
  voting.state->erase("participants");
  // Without the participants list the starter's id has no name to look up, so a general word takes
  // its place.
  EXPECT_EQ(panels(voting, "u-anna", 0, kPanelNow).invitation->from, "от участник");
}

TEST(VotingPanelsTest, TheBannerFillsOneDotPerSpentVote) {
  // Up to 20 votes the banner draws dots, and from the 50 case on it shows text instead, so a
  // count of a billion never builds a billion dots. Spending 5 of 3 votes fills the three dots and
  // no more.
  const struct {
    Json votes;
    Json used;
    std::vector<bool> dots;
    std::optional<std::string> text;
  } cases[] = {
      {3, 1, {true, false, false}, std::nullopt},
      {3, 5, {true, true, true}, std::nullopt},
      {nullptr, 0, {}, std::nullopt},
      {20, 0, std::vector<bool>(20, false), std::nullopt},
      {50, 0, {}, "0 / 50"},
      {1'000'000'000, 7, {}, "7 / 1000000000"},
  };
  for (const auto& c : cases) {
    Json state{{"myStatus", "joined"}, {"myVotesUsed", c.used}};
    // A null in the table means the key is absent, which gives neither dots nor text.
    if (!c.votes.is_null()) state["votesPerParticipant"] = c.votes;
    const auto banner = panels(held(state), "u-anna", 0, kPanelNow).banner;
    ASSERT_TRUE(banner) << c.votes;
    EXPECT_EQ(banner->dots, c.dots) << c.votes;
    EXPECT_EQ(banner->count_text, c.text) << c.votes;
  }
}

TEST(VotingPanelsTest, TheBannerWaitsForJoiningAndLeavesWhenFinishedOrClosed) {
  // The banner needs a joined user, a banner not closed by hand and voting not finished. Each is
  // broken in turn below, with the hidden flag put back first so that myFinished is tested alone.
  Voting voting = held({{"myStatus", "joined"}, {"votesPerParticipant", 2}});
  EXPECT_TRUE(panels(voting, "u-anna", 0, kPanelNow).banner);
  voting.banner_hidden = true;
  EXPECT_FALSE(panels(voting, "u-anna", 0, kPanelNow).banner);
  voting.banner_hidden = false;
  (*voting.state)["myFinished"] = true;
  EXPECT_FALSE(panels(voting, "u-anna", 0, kPanelNow).banner);
  EXPECT_FALSE(panels(held({{"myStatus", "declined"}}), "u-anna", 0, kPanelNow).banner);
}

TEST(VotingPanelsTest, TheStartersPanelShowsProgressAndFindsParticipants) {
  Voting empty = held({{"startedBy", "u-anna"}});
  const auto none = panels(empty, "u-anna", 0, kPanelNow);
  ASSERT_TRUE(none.organizer);
  EXPECT_FALSE(none.invitation);
  // With no participants the share voted would be 0 of 0; the bar must come out as exactly zero.
  EXPECT_EQ(none.organizer->fill_width, 0.0F);
  EXPECT_EQ(none.organizer->voted_label, "0/0 проголосовали");
  // The panel belongs to the starter: the same session seen by u-boris has none.
  EXPECT_FALSE(panels(empty, "u-boris", 0, kPanelNow).organizer);

  Voting voting = held({{"startedBy", "u-anna"},
                        {"participants",
                         {participant("1", "Анна", true), participant("2", "Иван", true), participant("3", "Олег", true),
                          participant("4", "Пётр", false)}}});
  // The search ignores case in Cyrillic too and matches anywhere in a name: "АН" finds the start
  // of Анна and the end of Иван. It narrows the rows only, so the labels still count all four.
  voting.search = "АН";
  const auto organizer = panels(voting, "u-anna", 0, kPanelNow).organizer;
  EXPECT_EQ(organizer->participants_label, "4 участн.");
  EXPECT_EQ(organizer->voted_label, "3/4 проголосовали");
  // Three of four have voted, and 321 is three quarters of a full bar of 428.
  EXPECT_EQ(organizer->fill_width, 321.0F);
  EXPECT_EQ(organizer->rows, (std::vector<ParticipantRow>{{"Анна", true}, {"Иван", true}}));
}

TEST(VotingPanelsTest, ResultsColourTheirCountsAndNameVotersUnlessAnonymous) {
  Json state{{"status", "ended"},
             {"candidateIds", {"a", "b"}},
             {"counts", {{"a", 5}, {"b", 0}}},
             {"voters", {{"a", {"1"}}}},
             {"participants", {participant("1", "Анна", true)}}};
  const auto named = panels(held(state), "u-anna", 0, kPanelNow).results;
  ASSERT_TRUE(named);
  // The votes are summed over the candidates, 5 + 0.
  EXPECT_EQ(named->summary, "5 голос(ов) • проголосовало: 1");
  ASSERT_EQ(named->rows.size(), 2u);
  EXPECT_EQ(named->rows[0].rank, "1.");
  EXPECT_EQ(named->rows[0].voters, "Анна");
  // Nobody is listed for b, so its row has no voters text at all rather than an empty one.
  EXPECT_EQ(named->rows[1].voters, std::nullopt);
  // #DB3D1C for the top count, #9EA3B3 for none.
  const auto top = named->rows[0].color;
  // Channels are fractions from 0 to 1, so each is scaled to 255 and rounded before it is compared
  // with the hex value.
  EXPECT_EQ(std::lround(top.r * 255), 0xDB);
  EXPECT_EQ(std::lround(top.g * 255), 0x3D);
  EXPECT_EQ(std::lround(top.b * 255), 0x1C);
  EXPECT_EQ(named->rows[1].color, count_color(0, 5));
  EXPECT_EQ(std::lround(count_color(0, 5).r * 255), 0x9E);

  // The record still carries the voters; the anonymous flag alone keeps their names out of the
  // rows and adds the suffix to the summary.
  state["anonymous"] = true;
  const auto hidden = panels(held(state), "u-anna", 0, kPanelNow).results;
  EXPECT_EQ(hidden->summary, "5 голос(ов) • проголосовало: 1 • анонимно");
  EXPECT_EQ(hidden->rows[0].voters, std::nullopt);
}

}  // namespace
}  // namespace varkel_shell::voting_panels
