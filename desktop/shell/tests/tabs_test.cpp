// The tab strip's messages: what becomes active, what the board session is told, what is
// fetched and what the session file says afterwards.
#include <gtest/gtest.h>

#include <varkel_shell/session_file.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;

// Home, A, B with B active, signed in; A and B restored and never loaded.
struct Tabs {
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  App app = testing::restored_app({{std::nullopt, "Home"}, {"a", "A"}, {"b", "B"}}, 2);

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
  // Built from the tabs as they are at the call, so it has to be called after send() to describe
  // the file expected from that message.
  std::string written() const { return "write /s/session.json " + session_text(app.tabs.open, app.tabs.active); }
};

// Home has no board id and is shown as "Home", so the order of the whole strip can be compared as
// one list.
std::vector<std::string> tab_ids(const std::vector<Tab>& tabs) {
  std::vector<std::string> all;
  for (const auto& tab : tabs) all.push_back(tab.board_id.value_or("Home"));
  return all;
}

TEST(TabsTest, ClosingMovesTheActiveTabLeftOrKeepsIt) {
  struct Case {
    std::size_t close;
    Lines tabs;
    std::size_t active;
  };
  // Closing tab 2, the active b, moves to a on its left at index 1. Closing tab 1 shifts b from
  // index 2 to 1, so the index changes while the active board stays the same.
  for (const auto& c : {Case{2, {"Home", "a"}, 1}, Case{1, {"Home", "b"}, 1}}) {
    Tabs t;
    // With both boards loaded, closing needs no fetch and the session file is the only thing
    // written.
    t.session.loaded = {"a", "b"};
    t.session.active = "b";
    const auto task = t.send(Message::make<Tag::CloseTab>(c.close));
    EXPECT_EQ(tab_ids(t.app.tabs.open), c.tabs);
    EXPECT_EQ(t.app.tabs.active, c.active);
    EXPECT_EQ(t.session.closed, Lines{c.close == 1 ? "a" : "b"});
    EXPECT_EQ(t.session.active, t.app.tabs.open[c.active].board_id);
    EXPECT_EQ(testing::lines(task), Lines{t.written()});
  }
  // Home at 0 cannot be closed, and 3 is one past the last tab.
  for (std::size_t ignored : {0, 3}) {
    Tabs t;
    EXPECT_TRUE(t.send(Message::make<Tag::CloseTab>(ignored)).is_none());
    EXPECT_EQ(t.app.tabs.open.size(), 3U);
  }
}

TEST(TabsTest, ClosingTheLastBoardLeavesHomeAndAnEmptyFile) {
  Tabs t;
  // Leaves Home and a, with a active at index 1.
  t.app.tabs.open.pop_back();
  t.app.tabs.active = 1;
  t.app.screen.open_popup = "colors";
  t.app.screen.zoom_menu_open = true;
  const auto task = t.send(Message::make<Tag::CloseTab>(1));
  EXPECT_EQ(t.app.tabs.active, 0U);
  EXPECT_FALSE(t.app.screen.open_popup);
  EXPECT_FALSE(t.app.screen.zoom_menu_open);
  EXPECT_EQ(t.session.active, std::nullopt);
  // Spelled out instead of taken from written(), which fixes the file's text itself: Home is not
  // listed among the boards.
  EXPECT_EQ(testing::lines(task), Lines{R"(write /s/session.json {"active":0,"boards":[]})"});
}

TEST(TabsTest, ClosingIntoABoardNeverLoadedFetchesIt) {
  Tabs t;
  // The same close as the first case above, but nothing is loaded here, so the move to a also
  // fetches the board and its members after the write.
  const auto task = t.send(Message::make<Tag::CloseTab>(2));
  EXPECT_EQ(testing::lines(task), (Lines{t.written(), "fetch a", "members a"}));
}

TEST(TabsTest, SelectingABoardResetsVotingAndLoadsWhatIsMissing) {
  Tabs t;
  t.session.loaded = {"b"};
  t.app.voting.state = varkel_base::json::Json{{"status", "active"}};
  t.app.screen.reaction_anchor = ReactionAnchor{7, Vec2{1, 2}};
  // The tab already active: only the avatars, as the board is loaded.
  auto task = t.send(Message::make<Tag::SelectTab>(2));
  // Voting and the reaction anchor are cleared even when the selected tab was already active.
  EXPECT_EQ(t.app.voting, Voting{});
  EXPECT_FALSE(t.app.screen.reaction_anchor);
  EXPECT_EQ(testing::lines(task), (Lines{"voting b", "members b", t.written()}));
  task = t.send(Message::make<Tag::SelectTab>(1));
  EXPECT_EQ(t.session.active, "a");
  // Board a is not in loaded, so a fetch now stands between the voting and the members.
  EXPECT_EQ(testing::lines(task), (Lines{"voting a", "fetch a", "members a", t.written()}));
}

TEST(TabsTest, SelectingHomeRefreshesTheListAndLeavesNoBoardActive) {
  Tabs t;
  t.session.active = "b";
  const auto task = t.send(Message::make<Tag::SelectTab>(0));
  EXPECT_EQ(t.session.active, std::nullopt);
  // Home asks for the board list and for nothing that belongs to a board.
  EXPECT_EQ(testing::lines(task), (Lines{"boards", t.written()}));
  // One past the end changes nothing and writes nothing.
  EXPECT_TRUE(t.send(Message::make<Tag::SelectTab>(3)).is_none());
  EXPECT_EQ(t.app.tabs.active, 0U);
}

TEST(TabsTest, OpeningABoardReusesItsTabOrAddsOne) {
  Tabs t;
  t.app.screen.zoom_menu_open = true;
  auto task = t.send(Message::make<Tag::OpenBoard>(BoardRef{"a", "Renamed"}));
  EXPECT_EQ(t.app.tabs.active, 1U);
  // The tab is found by board id and keeps its old title; "Renamed" is not taken over.
  EXPECT_EQ(t.app.tabs.open[1].title, "A");
  EXPECT_FALSE(t.app.screen.zoom_menu_open);
  EXPECT_EQ(t.session.active, "a");
  // Opening writes the session file first, while selecting a tab writes it last.
  EXPECT_EQ(testing::lines(task), (Lines{t.written(), "fetch a", "members a"}));
  task = t.send(Message::make<Tag::OpenBoard>(BoardRef{"c", "C"}));
  // Board c has no tab yet, so it is added at the end, index 3, and becomes active.
  EXPECT_EQ(tab_ids(t.app.tabs.open), (Lines{"Home", "a", "b", "c"}));
  EXPECT_EQ(t.app.tabs.active, 3U);
}

TEST(TabsTest, HoverAndMemberAvatarsOnlyRecord) {
  Tabs t;
  EXPECT_TRUE(t.send(Message::make<Tag::TabHover>(std::optional<std::size_t>(1))).is_none());
  EXPECT_EQ(t.app.tabs.hovered, 1U);
  EXPECT_TRUE(t.send(Message::make<Tag::BoardMemberAvatars>(MemberAvatars{"a", {{"u1", "/p.png"}}})).is_none());
  // Board a's avatars are recorded although b is the active board.
  EXPECT_EQ(t.session.members["a"], (std::map<std::string, std::string>{{"u1", "/p.png"}}));
  EXPECT_TRUE(t.send(Message::make<Tag::BoardFetched>()).is_none());
}

}  // namespace
}  // namespace varkel_shell
