// The home content's lists: search, filter, the stable sorts, the grid rows, the owner texts and
// the dashboard's picks.
#include <gtest/gtest.h>

#include <varkel_shell/home_content.hpp>

namespace varkel_shell::home_content {
namespace {

using Indices = std::vector<std::size_t>;

// An empty project means the board belongs to none. The owner fields are left for the tests that
// need them, and no board here has a preview.
HomeBoard board(std::string id, std::string title, std::string created = "2024", std::string project = "",
                bool favorite = false) {
  return HomeBoard{std::move(id), std::move(title), std::move(created), std::move(project), std::nullopt, favorite};
}

// Keeps the row order, so comparing the result checks the sorting as well as which boards were
// chosen.
std::vector<std::string> ids(const std::vector<BoardRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

TEST(HomeContentTest, TheSearchIsTrimmedAndLowerCasedAndKeepsTheServicesOrder) {
  const HomeBoards boards{board("a", "Моя доска"), board("b", "Plan"), board("c", "ДОСКА 2")};
  // The query is normalised once, before the search. The lower-casing has to cover Cyrillic, since
  // "ДОСКА" must find "Моя доска" as well as "ДОСКА 2".
  EXPECT_EQ(search_query("  ДОСКА "), "доска");
  EXPECT_EQ(search_boards(boards, search_query("  ДОСКА ")), (Indices{0, 2}));
  // Blanks trim down to an empty query, which matches every board instead of none.
  EXPECT_EQ(search_boards(boards, search_query("   ")), (Indices{0, 1, 2}));
  const HomeProjects projects{{"p1", "Studio", "", false}, {"p2", "Q3 studio", "", false}};
  EXPECT_EQ(search_projects(projects, "studio"), (Indices{0, 1}));
  EXPECT_EQ(search_projects(projects, "q3"), (Indices{1}));
}

TEST(HomeContentTest, SortsAreStableAndAnEmptyDateIsTheSmallest) {
  // Boards a and c share a date and, once lower-cased, a title, so any sort that is not stable can
  // show itself by swapping indices 0 and 2.
  const HomeBoards boards{board("a", "alpha", "2024-02"), board("b", "Яблоко", ""), board("c", "Alpha", "2024-02"),
                          board("d", "Ёлка", "2024-05")};
  struct Case {
    SortBy by;
    Indices expected;
  };
  // Newest first, traced: d has 2024-05, a and c tie on 2024-02 and stay 0 before 2, and b's empty
  // date comes last. Reversing an ascending result would wrongly give 2 before 0.
  const Case cases[] = {
      {SortBy::NewestFirst, {3, 0, 2, 1}},
      {SortBy::OldestFirst, {1, 0, 2, 3}},
      // Lower-cased bytes: "alpha" equals "alpha", and "ё" follows "я".
      {SortBy::ByName, {0, 2, 1, 3}},
  };
  for (const auto& c : cases) {
    // sort_boards reorders this index vector in place and leaves the boards alone, so each case
    // needs a fresh 0 to 3 for its ties to start from the same order.
    Indices order{0, 1, 2, 3};
    sort_boards(boards, order, c.by);
    EXPECT_EQ(order, c.expected) << static_cast<int>(c.by);
  }
  const HomeProjects projects{{"p1", "b", "2024", false}, {"p2", "A", "2024", false}, {"p3", "c", "", false}};
  Indices order{0, 1, 2};
  sort_projects(projects, order, SortBy::NewestFirst);
  // The two 2024 dates tie and the empty one is smallest, so the starting order is already right.
  // The name sort below then starts from it and moves "A" ahead of "b".
  EXPECT_EQ(order, (Indices{0, 1, 2}));
  sort_projects(projects, order, SortBy::ByName);
  EXPECT_EQ(order, (Indices{1, 0, 2}));
}

TEST(HomeContentTest, GridsTakeThreeAtATimeAndLayoutsListOnlyForList) {
  const auto rows = chunk_three(std::vector<int>{1, 2, 3, 4});
  ASSERT_EQ(rows.size(), 2U);
  // The second member counts the places left empty in a row: four items give a full row with 0 and
  // a row of one with 2.
  EXPECT_EQ(rows[0], (GridRow<int>{{1, 2, 3}, 0}));
  EXPECT_EQ(rows[1], (GridRow<int>{{4}, 2}));
  EXPECT_TRUE(chunk_three(std::vector<int>{}).empty());
  EXPECT_EQ(layout_of("list"), ListLayout::List);
  // The match is exact and case-sensitive, and any other key falls back to the grid.
  for (const auto* key : {"grid", "", "LIST"}) EXPECT_EQ(layout_of(key), ListLayout::Grid) << key;
}

// The user id u1 and the project p1 are what the owner and project texts are matched against, so
// boards meant to match must use these ids.
App signed_in(HomeBoards boards) {
  App app;
  app.sign_in.user = UserInfo{"u1", "anna", "a@example.test", "", "", std::nullopt};
  app.home.boards = std::move(boards);
  app.home.projects = HomeProjects{{"p1", "Studio", "2024", false}};
  return app;
}

TEST(HomeContentTest, TheBoardsSectionFiltersByProjectAndNamesOwnersAndProjects) {
  // The three boards cover the owner texts: the signed-in user's id gives "You", an id without a
  // username gives a dash, and another user's id gives the username.
  auto mine = board("a", "Mine", "2024-03", "p1");
  mine.owner_id = "u1";
  mine.owner_username = "anna";
  auto theirs = board("b", "Theirs", "2024-02");
  theirs.owner_id = "u2";
  auto named = board("c", "Named", "2024-01", "p9");
  named.owner_id = "u3";
  named.owner_username = "boris";
  App app = signed_in({mine, theirs, named});
  app.home.section = HomeSection::Boards;
  auto content = home_content(app);
  EXPECT_EQ(content.page, Page::Boards);
  EXPECT_EQ(ids(content.boards), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(content.boards[0].owner, "You");
  EXPECT_EQ(content.boards[1].owner, "—");
  EXPECT_EQ(content.boards[2].owner, "boris");
  EXPECT_EQ(content.boards[0].project_label, "Studio");
  // Project p9 is not in the project list, so its label is empty rather than the raw id.
  EXPECT_EQ(content.boards[2].project_label, "");
  app.home.board_filter = ProjOpt{"p1", "Studio"};
  EXPECT_EQ(ids(home_content(app).boards), (std::vector<std::string>{"a"}));
  // Signed out, nobody's board is "You".
  app.sign_in.user.reset();
  // A filter with an empty id lets every board through, so the first row is board a again, now
  // under its username.
  app.home.board_filter = ProjOpt{"", "Все доски"};
  EXPECT_EQ(home_content(app).boards[0].owner, "anna");
}

TEST(HomeContentTest, TheProjectPageIgnoresTheSearchAndTheFilterAndShowsNewestFirst) {
  App app = signed_in({board("a", "Old", "2024-01", "p1"), board("b", "Other", "2024-09", "p2"),
                       board("c", "New", "2024-05", "p1")});
  // No title contains "zzz" and the filter names another project, so applying either one would
  // leave the page empty.
  app.home.search = "zzz";
  app.home.board_filter = ProjOpt{"p2", "Q"};
  app.home.open_project = ProjOpt{"p1", "Studio"};
  const auto content = home_content(app);
  EXPECT_EQ(content.page, Page::ProjectPage);
  EXPECT_EQ(ids(content.boards), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(content.boards[0].project_label, "Studio");
}

TEST(HomeContentTest, TheDashboardPicksSixRecentSixStarredAndTwoProjects) {
  HomeBoards boards;
  // The ten boards share one date, so they keep their order. Boards 0 and 1 are not favorites,
  // which makes the starred six start at 2 and stop at 7 although 8 and 9 are starred too.
  for (int i = 0; i < 10; ++i) boards.push_back(board(std::to_string(i), "B", "2024", "", i >= 2));
  App app = signed_in(boards);
  app.home.projects = HomeProjects{{"p1", "A", "", false}, {"p2", "B", "", false}, {"p3", "C", "", false}};
  auto content = home_content(app);
  EXPECT_EQ(content.page, Page::Dashboard);
  EXPECT_EQ(ids(content.recent), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(ids(content.starred), (std::vector<std::string>{"2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(content.recent_projects.size(), 2U);
  app.home.boards = HomeBoards{};
  content = home_content(app);
  EXPECT_TRUE(content.recent.empty());
  EXPECT_TRUE(content.starred.empty());
  app.home.section = HomeSection::Settings;
  EXPECT_EQ(home_content(app).page, Page::Settings);
}

}  // namespace
}  // namespace varkel_shell::home_content

namespace varkel_shell::home_content {
namespace {

TEST(HomeContentTest, TheAccountButtonsCountCharactersAndIgnoreBlanks) {
  App app;
  // Eight characters are needed, not eight bytes: "абвг" takes 8 bytes in UTF-8 but is 4
  // characters and is refused, while "пароль12" is 8 characters in 14 bytes.
  const std::pair<std::string, bool> passwords[] = {
      {"1234567", false}, {"12345678", true}, {"пароль12", true}, {"абвгдежз", true}, {"абвг", false}};
  for (const auto& [password, enabled] : passwords) {
    app.account.password_new = password;
    EXPECT_EQ(password_change_enabled(app), enabled) << password;
  }
  app.account.password_saving = true;
  EXPECT_FALSE(password_change_enabled(app));
  app.account.profile_display_name = "   ";
  EXPECT_FALSE(profile_save_enabled(app));
  app.account.profile_display_name = " Anna ";
  EXPECT_TRUE(profile_save_enabled(app));
  // The name is still a valid one, so the running save alone disables the button.
  app.account.profile_saving = true;
  EXPECT_FALSE(profile_save_enabled(app));
}

}  // namespace
}  // namespace varkel_shell::home_content
