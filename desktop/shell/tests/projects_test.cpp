// The home screen's management of projects and boards: the menus, the rename dialog, the
// favourite and delete requests with the tabs they close, and the board's backup.
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;
using varkel_base::testing::CapturedLog;

// Holds one app together with the clock, session and dialogs its messages act on. They live as
// long as the fixture, so what one message leaves in them is there for the next.
struct Projects {
  // The active argument is an index into tabs that counts Home, so in {Home, a, b} the value 2
  // means b.
  explicit Projects(std::vector<Tab> tabs = {{std::nullopt, "Home"}}, std::size_t active = 0)
      : app(testing::restored_app(std::move(tabs), active)) {}
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app;

  // Hands the task back to the test. The tests play the server's part themselves by sending the
  // matching done message afterwards.
  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs); }
  // Gives a task as text, so a test compares both the requests and their order.
  Lines lines(Message message) { return testing::lines(send(std::move(message))); }
};

// Home has no board id, so it is absent from the boards of the saved session, though it still
// counts in the saved active index.
const Tab kHome{std::nullopt, "Home"};
const Tab kTabA{"a", "Old"};
const Tab kTabB{"b", "B"};

// Done carries either success, written Done{}, or an error text; this builds the second.
Done failed(std::string text) { return std::unexpected(std::move(text)); }

// A field of the rename dialog as its view shows it: the field's empty value while it is closed.
template <class Field>
Field shown(const std::optional<RenameDialog>& dialog, Field RenameDialog::*field) {
  // An open dialog can hold the same empty value, so a test that must know whether the dialog is
  // open checks has_value() as well.
  return dialog ? (*dialog).*field : Field{};
}

// Takes one dialog through a blank name, a refused request and a success without reopening it.
TEST(ProjectsTest, ProjectRenameSendsTheTrimmedNameAndReloadsBothListsOnSuccess) {
  Projects p;
  CapturedLog log("varkel::update", spdlog::level::warn);
  // The menu takes its anchor from the pointer when it opens, so the position has to be set before
  // the menu message.
  p.app.window.pointer = {40.0F, 70.0F};
  (void)p.send(Message::make<Tag::ProjectMenu>(ProjOpt{"p1", "Q3"}));
  EXPECT_EQ(p.app.home.menus.project_anchor, (Vec2{40.0F, 70.0F}));
  (void)p.send(Message::make<Tag::ProjectRename>());
  // The rename reads the id and name from the open menu and then closes it, so the dialog has to
  // hold its own copy of both.
  EXPECT_EQ(p.app.home.menus.project, std::nullopt);
  EXPECT_TRUE(p.app.home.menus.rename.has_value());
  EXPECT_TRUE(shown(p.app.home.menus.rename, &RenameDialog::is_project));
  EXPECT_EQ(shown(p.app.home.menus.rename, &RenameDialog::text), "Q3");

  (void)p.send(Message::make<Tag::RenameText>(Text{"   "}));
  // Spaces alone trim to nothing, so no request leaves. Saving must stay false too, as no reply
  // would come to clear it.
  EXPECT_TRUE(p.send(Message::make<Tag::RenameSubmit>()).is_none());
  EXPECT_FALSE(shown(p.app.home.menus.rename, &RenameDialog::saving));

  (void)p.send(Message::make<Tag::RenameText>(Text{"  Q4  "}));
  EXPECT_EQ(p.lines(Message::make<Tag::RenameSubmit>()), Lines{"rename project p1 [Q4]"});
  EXPECT_TRUE(shown(p.app.home.menus.rename, &RenameDialog::saving));
  // A refused rename keeps the dialog open and clears saving, so the user can submit again.
  EXPECT_TRUE(p.send(Message::make<Tag::ProjectActionDone>(failed("rename project failed: HTTP 500 Internal Server Error"))).is_none());
  EXPECT_TRUE(p.app.home.menus.rename.has_value());
  EXPECT_FALSE(shown(p.app.home.menus.rename, &RenameDialog::saving));
  EXPECT_EQ(log.lines(), Lines{"project action failed: rename project failed: HTTP 500 Internal Server Error"});

  // Saving is already false here; the success alone closes the dialog and reloads the lists.
  EXPECT_EQ(p.lines(Message::make<Tag::ProjectActionDone>(Done{})), (Lines{"boards", "projects"}));
  EXPECT_FALSE(p.app.home.menus.rename.has_value());
  // Without an open menu there is nothing to rename.
  EXPECT_TRUE(p.send(Message::make<Tag::ProjectRename>()).is_none());
  EXPECT_FALSE(p.app.home.menus.rename.has_value());
}

TEST(ProjectsTest, CancellingARenameClosesEveryMenuWithTheDialog) {
  Projects p;
  (void)p.send(Message::make<Tag::ProjectMenu>(ProjOpt{"p1", "Q3"}));
  (void)p.send(Message::make<Tag::ProjectRename>());
  (void)p.send(Message::make<Tag::ProjectMenu>(ProjOpt{"p2", "Q4"}));
  // The menu of p2 was opened while the dialog for p1 was still up, so this single message has to
  // clear both. It serves project menus as well as board menus.
  EXPECT_TRUE(p.send(Message::make<Tag::BoardMenuClose>()).is_none());
  EXPECT_FALSE(p.app.home.menus.rename.has_value());
  EXPECT_EQ(p.app.home.menus.project, std::nullopt);
  EXPECT_EQ(p.app.home.menus.board, std::nullopt);
}

TEST(ProjectsTest, BoardRenameChangesItsTabAtOnceAndKeepsItOnFailure) {
  Projects p({kHome, kTabA, kTabB}, 0);
  CapturedLog log("varkel::update", spdlog::level::warn);
  (void)p.send(Message::make<Tag::BoardMenu>(ProjOpt{"a", "Old"}));
  (void)p.send(Message::make<Tag::BoardMenuRename>());
  EXPECT_EQ(p.app.home.menus.board, std::nullopt);
  EXPECT_FALSE(shown(p.app.home.menus.rename, &RenameDialog::is_project));
  EXPECT_EQ(shown(p.app.home.menus.rename, &RenameDialog::id), "a");

  (void)p.send(Message::make<Tag::RenameText>(Text{"New"}));
  // The tab and the session take the new title on submit, before any reply. The tab is found by
  // its id, so b keeps its title.
  EXPECT_EQ(p.lines(Message::make<Tag::RenameSubmit>()), Lines{"patch board a [New]"});
  EXPECT_EQ(p.app.tabs.open, (std::vector<Tab>{kHome, {"a", "New"}, kTabB}));
  EXPECT_EQ(p.session.titles, (std::map<std::string, std::string>{{"a", "New"}}));

  // A refusal does not bring back "Old": the tab keeps the new title, and the open dialog lets the
  // user try again.
  EXPECT_TRUE(p.send(Message::make<Tag::BoardRenamed>(failed("board patch failed: HTTP 403 Forbidden"))).is_none());
  EXPECT_EQ(log.lines(), Lines{"rename failed: board patch failed: HTTP 403 Forbidden"});
  EXPECT_TRUE(p.app.home.menus.rename.has_value());
  EXPECT_EQ(p.app.tabs.open[1].title, "New");
  // A board's rename reloads the boards alone, while a project's reloads both lists.
  EXPECT_EQ(p.lines(Message::make<Tag::BoardRenamed>(Done{})), Lines{"boards"});
  EXPECT_FALSE(p.app.home.menus.rename.has_value());

  // Cancelling closes the dialog and the menu.
  (void)p.send(Message::make<Tag::BoardMenu>(ProjOpt{"b", "B"}));
  (void)p.send(Message::make<Tag::BoardMenuRename>());
  (void)p.send(Message::make<Tag::BoardMenuClose>());
  EXPECT_FALSE(p.app.home.menus.rename.has_value());
}

TEST(ProjectsTest, DeletingTheActiveBoardClosesItsTabAsItsCloseButtonDoes) {
  {
    Projects p({kHome, kTabA, kTabB}, 1);
    // The app is restored without the session, so the session's active board is set by hand;
    // otherwise the check that closing clears it would prove nothing.
    p.session.active = "a";
    (void)p.send(Message::make<Tag::BoardDeleteAsk>(BoardRef{"a", "Old"}));
    // Asking only records the board to confirm. The delete message carries its own id.
    EXPECT_EQ(p.app.home.menus.delete_confirm, (BoardRef{"a", "Old"}));
    // The tab closes before the server answers: the saved session already lacks a, and its active
    // index has gone from 1 to 0, which is Home. The save is listed ahead of the delete request.
    EXPECT_EQ(p.lines(Message::make<Tag::BoardDelete>(Id{"a"})),
              (Lines{"write /s/session.json {\"active\":0,\"boards\":[{\"id\":\"b\",\"title\":\"B\"}]}", "delete board a []"}));
    EXPECT_EQ(p.app.home.menus.delete_confirm, std::nullopt);
    EXPECT_EQ(p.app.tabs.open, (std::vector<Tab>{kHome, kTabB}));
    EXPECT_EQ(p.app.tabs.active, 0U);
    EXPECT_EQ(p.session.closed, Lines{"a"});
    EXPECT_EQ(p.session.active, std::nullopt);
  }
  {
    // The active board after the deleted one stays active; one before it, never built, is built.
    Projects p({kHome, kTabA, kTabB}, 2);
    (void)p.send(Message::make<Tag::BoardDelete>(Id{"a"}));
    // Removing index 1 shifts b from 2 to 1: the number changes, the active board does not.
    EXPECT_EQ(p.app.tabs.active, 1U);
    EXPECT_EQ(p.app.tabs.open[1], kTabB);
    Projects q({kHome, kTabA, kTabB}, 2);
    // Deleting b at index 2 activates the tab before it, a at index 1. The session has not built a
    // yet, so its content and members are requested between the save and the delete.
    EXPECT_EQ(q.lines(Message::make<Tag::BoardDelete>(Id{"b"})),
              (Lines{"write /s/session.json {\"active\":1,\"boards\":[{\"id\":\"a\",\"title\":\"Old\"}]}", "fetch a",
                     "members a", "delete board b []"}));
    EXPECT_EQ(q.session.active, "a");
  }
  {
    Projects p({kHome, kTabB}, 0);
    // Board a has no tab here, so the request goes out alone, with no session save.
    EXPECT_EQ(p.lines(Message::make<Tag::BoardDelete>(Id{"a"})), Lines{"delete board a []"});
    EXPECT_TRUE(p.session.closed.empty());
  }
}

TEST(ProjectsTest, ADeletedProjectClosesTheTabsOfItsBoards) {
  Projects p({kHome, kTabA, {"c", "C"}, kTabB}, 3);
  CapturedLog log("varkel::update", spdlog::level::warn);
  // Tabs do not know their project, so the boards to close are found through this list: a and b
  // belong to p1, c to p2.
  p.app.home.boards = HomeBoards{{"a", "Old", "2024", "p1", std::nullopt, false},
                                 {"b", "B", "2024", "p1", std::nullopt, false},
                                 {"c", "C", "2024", "p2", std::nullopt, false}};
  p.app.home.open_project = ProjOpt{"p1", "Q3"};
  const auto task = p.send(Message::make<Tag::ProjectDelete>(Id{"p1"}));
  EXPECT_EQ(testing::lines(task), Lines{"delete project p1 []"});
  // The project's page is left at once, but its tabs stay until the server confirms.
  EXPECT_EQ(p.app.home.open_project, std::nullopt);
  EXPECT_EQ(p.app.tabs.open.size(), 4U);

  // The operation carries the function that turns the reply into the next message, and the test
  // calls it directly. The reference points into task, which must outlive it.
  const auto& manage = std::get<Manage>(std::get<task::Call>(task.value()).operation);
  // A failure becomes a different message from a success, so a refused delete never reaches the
  // code that closes tabs.
  EXPECT_EQ(manage.then(failed("delete project failed: HTTP 404 Not Found")).tag(), Tag::ProjectActionDone);
  auto done = manage.then(Done{});
  EXPECT_EQ(done, Message::make<Tag::ProjectDeleted>(Id{"p1"}));
  const auto reloaded = p.lines(std::move(done));
  EXPECT_EQ(p.app.tabs.open, (std::vector<Tab>{kHome, {"c", "C"}}));
  // The active b was at index 3. With a and b gone only Home and c remain, and c at index 1
  // becomes active.
  EXPECT_EQ(p.app.tabs.active, 1U);
  EXPECT_EQ(p.session.closed, (Lines{"a", "b"}));
  // Only the end of the list is compared, leaving open what closing the tabs puts before the two
  // reloads.
  EXPECT_EQ(std::vector(reloaded.end() - 2, reloaded.end()), (Lines{"boards", "projects"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST(ProjectsTest, FavouritesSendOneRequestAndFailuresAreOnlyLogged) {
  Projects p;
  CapturedLog log("varkel::update", spdlog::level::warn);
  (void)p.send(Message::make<Tag::ProjectMenu>(ProjOpt{"p1", "Q3"}));
  // The brackets are empty because no name goes with this request, unlike a rename's [Q4]. The
  // menu closes without waiting for the reply.
  EXPECT_EQ(p.lines(Message::make<Tag::ProjectFavorite>(Id{"p1"})), Lines{"favorite project p1 []"});
  EXPECT_EQ(p.app.home.menus.project, std::nullopt);
  (void)p.send(Message::make<Tag::BoardMenu>(ProjOpt{"a", "A"}));
  EXPECT_EQ(p.lines(Message::make<Tag::BoardFavorite>(Id{"a"})), Lines{"favorite board a []"});
  EXPECT_EQ(p.app.home.menus.board, std::nullopt);
  // A failure returns no task, so the lists are reloaded only after a success.
  EXPECT_TRUE(p.send(Message::make<Tag::BoardActionDone>(failed("favorite failed: HTTP 404 Not Found"))).is_none());
  EXPECT_EQ(log.lines(), Lines{"board action failed: favorite failed: HTTP 404 Not Found"});
  EXPECT_EQ(p.lines(Message::make<Tag::BoardActionDone>(Done{})), (Lines{"boards", "projects"}));
}

TEST(ProjectsTest, ABackupIsSavedWhereTheUserSaysUnderTheProposedName) {
  Projects p;
  CapturedLog log("varkel::update", spdlog::level::warn);
  const auto task = p.send(Message::make<Tag::BoardBackupExport>(BoardRef{"a", " a/b "}));
  EXPECT_EQ(testing::lines(task), Lines{"export a"});
  const auto& backup = std::get<ExportBackup>(std::get<task::Call>(task.value()).operation);
  // The title travels unchanged, spaces and slash included; the file name to propose arrives
  // separately with the reply.
  EXPECT_EQ(backup.title, " a/b ");

  const BackupReady ready{" a/b ", "ab.varkel", Bytes{1, 2, 3}};
  // No answer is prepared, so the dialog yields no path, as when the user cancels: it was shown,
  // but nothing is written or logged.
  EXPECT_TRUE(p.send(Message::make<Tag::BoardBackupReady>(ready)).is_none());
  EXPECT_EQ(p.dialogs.saves, (std::vector<std::pair<std::string, std::string>>{{"Сохранить доску", "ab.varkel"}}));

  p.dialogs.answers = {"/d/ab.varkel"};
  const auto write = p.send(Message::make<Tag::BoardBackupReady>(ready));
  EXPECT_EQ(testing::lines(write), Lines{"write backup /d/ab.varkel"});
  EXPECT_EQ(std::get<WriteBackup>(std::get<task::Call>(write.value()).operation).bytes, (Bytes{1, 2, 3}));
  EXPECT_TRUE(log.lines().empty());

  // An error in place of the bytes skips the dialog, so the count stays at the two saves shown
  // above. The logged text says "export failed" twice because the handler puts its own prefix
  // before the error.
  EXPECT_TRUE(p.send(Message::make<Tag::BoardBackupReady>(BackupReady{"a", "a.varkel", std::unexpected("export failed: HTTP 404 Not Found")}))
                  .is_none());
  EXPECT_EQ(p.dialogs.saves.size(), 2U);
  EXPECT_EQ(log.lines(), Lines{"export failed: export failed: HTTP 404 Not Found"});
}

}  // namespace
}  // namespace varkel_shell
