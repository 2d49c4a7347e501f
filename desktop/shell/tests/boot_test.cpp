// The session folder's texts and the boot: restored tabs written back normalised, and the
// sign-in that starts before any board is fetched.
#include <gtest/gtest.h>

#include <varkel_shell/board_load.hpp>
#include <varkel_shell/boot.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/session_file.hpp>

#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;

// Flattens each tab to "board/title" so one comparison covers ids, titles and order. A tab without
// a board prints as Home, which makes the home tab "Home/Home".
std::vector<std::string> ids(const std::vector<Tab>& tabs) {
  std::vector<std::string> all;
  for (const auto& tab : tabs) all.push_back(tab.board_id.value_or("Home") + "/" + tab.title);
  return all;
}

TEST(SessionFileTest, RestoresTheUsableBoardsAndTheRequestedIndex) {
  // Entries are judged one at a time: a bare id gets the placeholder title, while the entry
  // without an id and the number 3 are dropped and the rest still load. The index counts the home
  // tab as 0, so 2 means board b.
  const auto mixed = read_session(R"({"boards":[{"id":"a"},{"title":"T"},3,{"id":"b","title":"B"}],"active":2})");
  EXPECT_EQ(ids(mixed.boards), (Lines{"a/Без названия", "b/B"}));
  EXPECT_EQ(mixed.active, 2U);
  // Each text fails in its own way: no JSON at all, boards as an object with a fractional index, a
  // negative index, and an array at the top level. All must give the same empty result as a
  // missing file.
  for (const char* unusable : {"not json", R"({"boards":{"id":"a"},"active":1.5})", R"({"boards":[],"active":-1})",
                               R"([{"id":"a"}])"}) {
    EXPECT_EQ(read_session(unusable), RestoredTabs{}) << unusable;
  }
  EXPECT_EQ(read_session(std::nullopt), RestoredTabs{});
}

TEST(SessionFileTest, WritesCompactlyWithSortedKeysAndWithoutHome) {
  const std::vector<Tab> tabs{{std::nullopt, "Home"}, {"a", "A"}, {"b", "B"}};
  // Home is left out of the list but still counts in the index: 2 points at b, the second board
  // written.
  EXPECT_EQ(session_text(tabs, 2), R"({"active":2,"boards":[{"id":"a","title":"A"},{"id":"b","title":"B"}]})");
}

TEST(SessionFileTest, PrefsReadListOnlyWhenTheyAskForIt) {
  // Only the exact string "list" switches the layout. A number, a missing key, broken JSON and a
  // missing file all fall back to the grid.
  const std::pair<std::optional<std::string>, ListLayout> cases[] = {
      {R"({"boardView":"list"})", ListLayout::List}, {R"({"boardView":"grid"})", ListLayout::Grid},
      {R"({"boardView":3})", ListLayout::Grid},      {R"({})", ListLayout::Grid},
      {"not json", ListLayout::Grid},                {std::nullopt, ListLayout::Grid},
  };
  for (const auto& [text, view] : cases) EXPECT_EQ(read_prefs(text), view) << text.value_or("(no file)");
}

// The common boot input, with a session path. The cases below that build their own Boot without a
// path expect no write line.
Boot settings() {
  Boot boot{"http://api", "http://assets", std::nullopt};
  boot.session_path = "/s/session.json";
  return boot;
}

TEST(BootTest, RestoresTabsClampsTheActiveOneAndWritesThemBack) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> env_board;
    Lines tabs;
    std::size_t active;
    std::string written;
  };
  // The index is clamped to the tabs really opened: 7 with Home, a and b becomes 2, and 3 with
  // Home alone becomes 0. The environment's board is used only when the file restored none, and it
  // then becomes the active tab.
  const Case cases[] = {
      {"no file, a board from the environment", std::nullopt, "b9", {"Home/Home", "b9/Без названия"}, 1,
       R"({"active":1,"boards":[{"id":"b9","title":"Без названия"}]})"},
      {"past the end", R"({"boards":[{"id":"a","title":"A"},{"id":"b","title":"B"}],"active":7})", std::nullopt,
       {"Home/Home", "a/A", "b/B"}, 2, R"({"active":2,"boards":[{"id":"a","title":"A"},{"id":"b","title":"B"}]})"},
      {"restored tabs win over the environment", R"({"boards":[{"id":"a","title":"A"}],"active":0})", "b9",
       {"Home/Home", "a/A"}, 0, R"({"active":0,"boards":[{"id":"a","title":"A"}]})"},
      {"no boards", R"({"boards":[],"active":3})", std::nullopt, {"Home/Home"}, 0, R"({"active":0,"boards":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeSession session;
    auto boot = settings();
    boot.session_text = c.file;
    boot.env_board_id = c.env_board;
    const auto [app, task] = testing::at_start(session, [&] { return varkel_shell::boot(boot, session); });
    EXPECT_EQ(ids(app.tabs.open), c.tabs);
    EXPECT_EQ(app.tabs.active, c.active);
    // The session must be told the same board as the active tab; for Home both sides are empty.
    EXPECT_EQ(session.active, app.tabs.open[c.active].board_id);
    // The file is rewritten with the clamped index and filled-in titles, not with the text that
    // was read.
    EXPECT_EQ(testing::lines(task), (Lines{"write /s/session.json " + c.written, "providers"}));
  }
}

TEST(BootTest, SignInStartsFromTheStoredTokenElseFromBothEnvironmentCredentials) {
  testing::FakeSession session;
  auto with_token = settings();
  with_token.session_text = R"({"boards":[{"id":"a","title":"A"}],"active":1})";
  with_token.stored_token = "tok";
  auto booted = testing::at_start(session, [&] { return boot(with_token, session); });
  EXPECT_EQ(booted.app.sign_in.auth, AuthState::Checking);
  // The stored token reaches the session during the boot itself, while its check is still only a
  // pending line in the task.
  EXPECT_EQ(session.auth, std::pair(std::string("http://api"), std::string("tok")));
  // The restored board waits for the check: nothing of it is fetched yet.
  EXPECT_EQ(testing::lines(booted.task), (Lines{"write /s/session.json " + session_text(booted.app.tabs.open, 1),
                                                "check tok after 0", "providers"}));

  // env_credentials keeps its default here, so the boot ends signed out and asks just for the
  // providers.
  auto only_email = Boot{"http://api", "", std::nullopt};
  booted = testing::at_start(session, [&] { return boot(only_email, session); });
  EXPECT_EQ(booted.app.sign_in.auth, AuthState::SignedOut);
  EXPECT_EQ(testing::lines(booted.task), Lines{"providers"});

  auto both = Boot{"http://api", "", std::nullopt};
  // With the flag set the environment login takes the place of the token check, and the state is
  // Checking until it answers.
  both.env_credentials = true;
  booted = testing::at_start(session, [&] { return boot(both, session); });
  EXPECT_EQ(booted.app.sign_in.auth, AuthState::Checking);
  EXPECT_EQ(testing::lines(booted.task), (Lines{"env login", "providers"}));
}

TEST(BootTest, BoardLoadFetchesOnlyWhatIsNotLoaded) {
  testing::FakeSession session;
  App app;
  const auto load = [&] {
    // The task is run here without the drive helper, so the flag that lets the fake session be
    // called has to be raised and lowered by hand. What run_local leaves over is returned for
    // comparison.
    session.in_task = true;
    auto left = run_local(board_load_task(app, "a"), session).rest;
    session.in_task = false;
    return left;
  };
  EXPECT_EQ(testing::lines(load()), (Lines{"fetch a", "members a"}));
  // Once the board counts as loaded the fetch falls away, but its members are still asked for.
  session.loaded.insert("a");
  EXPECT_EQ(testing::lines(load()), Lines{"members a"});
}

}  // namespace
}  // namespace varkel_shell
