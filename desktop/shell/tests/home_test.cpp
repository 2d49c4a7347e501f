// The home screen's arms: the lists and their previews, the sections and list settings, and the
// three creation dialogs, read as the fields they set and the tasks they start.
#include <gtest/gtest.h>

#include <filesystem>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/home.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;

// A test plays both sides of a request: send hands back the task an arm started, and the test then
// sends the answer message itself, with a result or an error. State builds up in app between
// sends, so the order of messages within a test matters.
struct Home {
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app = testing::restored_app({{std::nullopt, "Home"}}, 0);

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs); }
  // Turns the task into comparable text, one line for each piece of work; a message that starts
  // nothing gives an empty list.
  Lines lines(Message message) { return testing::lines(send(std::move(message))); }
};

// Only the id and the preview address vary, as those decide whether a preview is fetched.
HomeBoard board(std::string id, std::optional<std::string> preview) {
  return HomeBoard{std::move(id), "T", "2024", "p1", std::move(preview), false};
}

// A preview that did load, as opposed to the empty image that a failed fetch delivers.
Image pixel() { return Image{1, 1, {1, 2, 3, 255}}; }

// A field of a dialog as its view shows it: the field's empty value while the dialog is closed.
template <class Dialog, class Field>
Field shown(const std::optional<Dialog>& dialog, Field Dialog::*field) {
  // A closed dialog and an open one with an untouched field read the same here, so tests that care
  // about the difference also check has_value().
  return dialog ? (*dialog).*field : Field{};
}

// The order matters: a dialog opened with no project chosen takes the first one, p1.
const HomeProjects kProjects{{"p1", "Studio", "2024", false}, {"p2", "Q3", "2025", false}};

TEST(HomeTest, ABoardListFetchesOnlyMissingPreviewsOnce) {
  Home h;
  h.app.home.thumbs["a"] = pixel();
  // One board of each kind: a already has its preview, b has an address but no preview, and c has
  // no address. Only b is worth a request.
  const HomeBoards boards{board("a", "/p/a.png"), board("b", "/p/b.png"), board("c", std::nullopt)};
  EXPECT_EQ(h.lines(Message::make<Tag::BoardList>(boards)), Lines{"thumb b /p/b.png"});
  EXPECT_EQ(h.app.home.boards, boards);
  // The same list again while the fetch runs asks for nothing.
  EXPECT_EQ(h.lines(Message::make<Tag::BoardList>(boards)), Lines{});

  // A failed fetch stores nothing, and the next list asks again.
  EXPECT_TRUE(h.send(Message::make<Tag::ThumbLoaded>(KeyedImage{"b", {}})).is_none());
  // There must be no entry at all, since an entry in thumbs is what marks a preview as present and
  // would stop later fetches.
  EXPECT_FALSE(h.app.home.thumbs.contains("b"));
  // The failure must also end the record of the running fetch, or this list would be taken for a
  // repeat and b would never be asked for again.
  EXPECT_EQ(h.lines(Message::make<Tag::BoardList>(boards)), Lines{"thumb b /p/b.png"});
  (void)h.send(Message::make<Tag::ThumbLoaded>(KeyedImage{"b", pixel()}));
  EXPECT_EQ(h.app.home.thumbs.at("b"), pixel());
  EXPECT_EQ(h.lines(Message::make<Tag::BoardList>(boards)), Lines{});
  // A later list's other address for a board with a preview is not fetched.
  EXPECT_EQ(h.lines(Message::make<Tag::BoardList>(HomeBoards{board("b", "/p/other.png")})), Lines{});
}

TEST(HomeTest, ANameOfNoSectionChangesNothing) {
  Home h;
  (void)h.send(Message::make<Tag::HomeNav>(Option{"boards"}));
  (void)h.send(Message::make<Tag::OpenProject>(ProjOpt{"p1", "Studio"}));
  // The name has to be checked before anything is changed, because going to a known section also
  // closes the open project.
  EXPECT_TRUE(h.send(Message::make<Tag::HomeNav>(Option{"archive"})).is_none());
  EXPECT_EQ(h.app.home.section, HomeSection::Boards);
  EXPECT_EQ(h.app.home.open_project, (ProjOpt{"p1", "Studio"}));
}

TEST(HomeTest, SectionsAndProjectPages) {
  Home h;
  (void)h.send(Message::make<Tag::OpenProject>(ProjOpt{"p1", "Studio"}));
  EXPECT_EQ(h.app.home.open_project, (ProjOpt{"p1", "Studio"}));
  EXPECT_TRUE(h.send(Message::make<Tag::HomeNav>(Option{"projects"})).is_none());
  EXPECT_EQ(name(h.app.home.section), "projects");
  // Moving to a section leaves the project page, even when that section is the projects list
  // itself.
  EXPECT_EQ(h.app.home.open_project, std::nullopt);
  (void)h.send(Message::make<Tag::OpenProject>(ProjOpt{"p1", "Studio"}));
  (void)h.send(Message::make<Tag::CloseProject>());
  EXPECT_EQ(h.app.home.open_project, std::nullopt);
  EXPECT_TRUE(h.send(Message::make<Tag::ProjectsView>(Option{"list"})).is_none());
  EXPECT_EQ(h.app.home.projects_view_mode, ListLayout::List);
}

TEST(HomeTest, SettersStoreTheirPayloadAndStartNothing) {
  Home h;
  EXPECT_TRUE(h.send(Message::make<Tag::BoardSort>(SortBy::ByName)).is_none());
  EXPECT_TRUE(h.send(Message::make<Tag::ProjectSort>(SortBy::OldestFirst)).is_none());
  EXPECT_TRUE(h.send(Message::make<Tag::BoardFilter>(ProjOpt{"p2", "Q3"})).is_none());
  EXPECT_TRUE(h.send(Message::make<Tag::HomeSearch>(Text{" План "})).is_none());
  // No dialog is open at this point. The visibility and the two project choices are kept in home,
  // not in a dialog, so they can be set now and outlive the dialogs.
  EXPECT_TRUE(h.send(Message::make<Tag::CreateVisSel>(VisOpt::Public)).is_none());
  EXPECT_TRUE(h.send(Message::make<Tag::CreateProjectSel>(ProjOpt{"p2", "Q3"})).is_none());
  EXPECT_TRUE(h.send(Message::make<Tag::ImportProjectSel>(ProjOpt{"p1", "Studio"})).is_none());
  EXPECT_EQ(h.app.home.board_sort, SortBy::ByName);
  EXPECT_EQ(h.app.home.project_sort, SortBy::OldestFirst);
  EXPECT_EQ(h.app.home.board_filter, (ProjOpt{"p2", "Q3"}));
  // The text is stored as typed, spaces included, so the search field shows what the user entered.
  EXPECT_EQ(h.app.home.search, " План ");
  EXPECT_EQ(h.app.home.create_board_visibility, VisOpt::Public);
  EXPECT_EQ(h.app.home.create_board_project, (ProjOpt{"p2", "Q3"}));
  EXPECT_EQ(h.app.home.import_project, (ProjOpt{"p1", "Studio"}));
}

// The board layout's key is replaced in the preferences file; whatever else it holds stays.
TEST(HomeTest, BoardsViewKeepsTheOtherPreferences) {
  Home h;
  h.app.config.prefs_path = "/s/prefs.json";
  const auto task = h.send(Message::make<Tag::BoardsView>(Option{"grid"}));
  EXPECT_EQ(h.app.home.boards_view_mode, ListLayout::Grid);
  // Asserted, not just expected, because the std::get below throws if the task is anything but a
  // single file rewrite.
  ASSERT_EQ(testing::lines(task), Lines{"rewrite /s/prefs.json"});
  // The edit is a function from the file's current text, or nullopt for no file, to the new text.
  // Calling it directly tests the rewrite without touching a disk.
  const auto& edit = std::get<task::RewriteFile>(task.value()).edit;
  // An object keeps its other keys, here x. Text that does not parse, JSON that is not an object
  // and a missing file all start over with the layout key alone.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {R"({"boardView":"list","x":1})", R"({"boardView":"grid","x":1})"},
      {"not json", R"({"boardView":"grid"})"},
      {"[1]", R"({"boardView":"grid"})"},
      {std::nullopt, R"({"boardView":"grid"})"},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(edit(text), written) << text.value_or("(no file)");

  (void)h.send(Message::make<Tag::BoardsView>(Option{"list"}));
  EXPECT_EQ(h.app.home.boards_view_mode, ListLayout::List);
  // Any other key is the grid, as the views show it.
  EXPECT_EQ(testing::lines(h.send(Message::make<Tag::BoardsView>(Option{"LIST"}))), Lines{"rewrite /s/prefs.json"});
  EXPECT_EQ(h.app.home.boards_view_mode, ListLayout::Grid);
  // Without a preferences path there is nothing to rewrite, so the message starts no task.
  h.app.config.prefs_path.reset();
  EXPECT_TRUE(h.send(Message::make<Tag::BoardsView>(Option{"grid"})).is_none());
}

TEST(HomeTest, CreateProjectSendsOneRequestAndKeepsTheDialogOnFailure) {
  Home h;
  // Created before the failing answer is sent, so that the warning it causes is captured.
  varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  (void)h.send(Message::make<Tag::CreateProjectOpen>());
  (void)h.send(Message::make<Tag::CreateProjectName>(Text{"   "}));
  // A name of blanks counts as empty. The refusal must not set busy, or the dialog could not send
  // once a real name is typed.
  EXPECT_TRUE(h.send(Message::make<Tag::CreateProjectSubmit>()).is_none());
  EXPECT_TRUE(h.app.home.create_project.has_value());
  EXPECT_FALSE(shown(h.app.home.create_project, &CreateProjectDialog::busy));

  (void)h.send(Message::make<Tag::CreateProjectName>(Text{" Q3 "}));
  // The name is trimmed for the request only; the field keeps " Q3 " as typed, which the check
  // after the failure relies on.
  EXPECT_EQ(h.lines(Message::make<Tag::CreateProjectSubmit>()), Lines{"create project [Q3]"});
  EXPECT_TRUE(shown(h.app.home.create_project, &CreateProjectDialog::busy));
  // While busy is set a second submit is dropped, so one dialog cannot create two projects.
  EXPECT_TRUE(h.send(Message::make<Tag::CreateProjectSubmit>()).is_none());

  EXPECT_TRUE(
      h.send(Message::make<Tag::ProjectCreated>(std::unexpected("create project failed: HTTP 403 Forbidden"))).is_none());
  // A failure clears busy but keeps the dialog and its name, so the user can submit again without
  // retyping.
  EXPECT_FALSE(shown(h.app.home.create_project, &CreateProjectDialog::busy));
  EXPECT_TRUE(h.app.home.create_project.has_value());
  EXPECT_EQ(shown(h.app.home.create_project, &CreateProjectDialog::name), " Q3 ");
  // The arm puts its own "create project failed: " before the error text, which here begins with
  // the same words.
  EXPECT_EQ(log.lines(), Lines{"create project failed: create project failed: HTTP 403 Forbidden"});

  EXPECT_EQ(h.lines(Message::make<Tag::CreateProjectSubmit>()), Lines{"create project [Q3]"});
  // Success closes the dialog and fetches the project list again, which is how the new project
  // gets into it.
  EXPECT_EQ(h.lines(Message::make<Tag::ProjectCreated>(std::string("p9"))), Lines{"projects"});
  EXPECT_FALSE(h.app.home.create_project.has_value());
  EXPECT_FALSE(shown(h.app.home.create_project, &CreateProjectDialog::busy));
  (void)h.send(Message::make<Tag::CreateProjectOpen>());
  EXPECT_EQ(shown(h.app.home.create_project, &CreateProjectDialog::name), "");
}

TEST(HomeTest, CreateBoardInTheFirstProjectOpensTheNewBoard) {
  Home h;
  varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  // Before the projects arrive nothing can be chosen, and nothing is sent.
  (void)h.send(Message::make<Tag::CreateOpen>());
  EXPECT_TRUE(h.app.home.create_board.has_value());
  // The dialog opens even with no projects to offer; the missing choice is what holds back the
  // submit below, despite a valid name.
  EXPECT_EQ(h.app.home.create_board_project, std::nullopt);
  (void)h.send(Message::make<Tag::CreateName>(Text{"Plan"}));
  EXPECT_TRUE(h.send(Message::make<Tag::CreateSubmit>()).is_none());

  (void)h.send(Message::make<Tag::ProjectList>(kProjects));
  EXPECT_EQ(project_options(h.app), (std::vector<ProjOpt>{{"p1", "Studio"}, {"p2", "Q3"}}));
  (void)h.send(Message::make<Tag::CreateOpen>());
  // Opening again after the list has arrived fills the missing choice with the first option.
  EXPECT_EQ(h.app.home.create_board_project, (ProjOpt{"p1", "Studio"}));
  (void)h.send(Message::make<Tag::CreateName>(Text{"  "}));
  EXPECT_TRUE(h.send(Message::make<Tag::CreateSubmit>()).is_none());
  (void)h.send(Message::make<Tag::CreateName>(Text{" Plan "}));
  // The request joins the trimmed name, the project chosen by default and the visibility, which is
  // private until the user picks another.
  EXPECT_EQ(h.lines(Message::make<Tag::CreateSubmit>()), Lines{"create board [Plan] in p1 private"});
  EXPECT_TRUE(shown(h.app.home.create_board, &CreateBoardDialog::busy));
  // A double Enter makes one board.
  EXPECT_TRUE(h.send(Message::make<Tag::CreateSubmit>()).is_none());

  EXPECT_TRUE(h.send(Message::make<Tag::BoardCreated>(std::unexpected("create board: HTTP 500"))).is_none());
  EXPECT_EQ(log.lines(), Lines{"create board failed: create board: HTTP 500"});
  EXPECT_TRUE(h.app.home.create_board.has_value());
  EXPECT_EQ(shown(h.app.home.create_board, &CreateBoardDialog::name), " Plan ");

  // A choice made stays over a reopening; public is sent as such.
  (void)h.send(Message::make<Tag::CreateProjectSel>(ProjOpt{"p2", "Q3"}));
  (void)h.send(Message::make<Tag::CreateVisSel>(VisOpt::Public));
  (void)h.send(Message::make<Tag::CreateOpen>());
  // The dialog was still open when CreateOpen came, so its name stayed and the request carries
  // "Plan" without retyping.
  EXPECT_EQ(h.lines(Message::make<Tag::CreateSubmit>()), Lines{"create board [Plan] in p2 public"});
  const auto task = h.send(Message::make<Tag::BoardCreated>(BoardRef{"b9", "Plan"}));
  // The batch refreshes the board list and emits the message that opens the new board. The next
  // line takes the emit by its position, 1, so a change of order has to be made there too.
  EXPECT_EQ(testing::lines(task), (Lines{"boards", "emit OpenBoard"}));
  const auto& emitted = std::get<task::Emit>(std::get<task::Batch>(task.value()).tasks[1].value()).message;
  EXPECT_EQ(emitted.get<Tag::OpenBoard>(), (BoardRef{"b9", "Plan"}));
  EXPECT_FALSE(h.app.home.create_board.has_value());
  EXPECT_FALSE(shown(h.app.home.create_board, &CreateBoardDialog::busy));
  EXPECT_EQ(shown(h.app.home.create_board, &CreateBoardDialog::name), "");
  (void)h.send(Message::make<Tag::CreateName>(Text{"Draft"}));
  (void)h.send(Message::make<Tag::CreateClose>());
  EXPECT_EQ(shown(h.app.home.create_board, &CreateBoardDialog::name), "");
}

TEST(HomeTest, ImportAsksForABackupAndRefusesWhileBusy) {
  Home h;
  varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  (void)h.send(Message::make<Tag::ImportOpen>());
  EXPECT_EQ(h.app.home.import_project, std::nullopt);
  // Answers are used up in order, one for each file dialog the arm asks for.
  h.dialogs.answers = {"/b/roadmap.varkel"};
  EXPECT_TRUE(h.send(Message::make<Tag::ImportPick>()).is_none());
  EXPECT_EQ(shown(h.app.home.import, &ImportDialog::file), std::filesystem::path("/b/roadmap.varkel"));
  // Asserted because the next lines index the first recorded question.
  ASSERT_EQ(h.dialogs.asked.size(), 1U);
  EXPECT_EQ(h.dialogs.asked[0].first, "Выберите файл доски");
  EXPECT_EQ(h.dialogs.asked[0].second, (FileFilter{"Резервная копия Varkel", {"varkel", "zip"}}));
  // No project to receive it: nothing is sent.
  EXPECT_TRUE(h.send(Message::make<Tag::ImportSubmit>()).is_none());

  (void)h.send(Message::make<Tag::ProjectList>(kProjects));
  (void)h.send(Message::make<Tag::ImportOpen>());
  EXPECT_EQ(h.app.home.import_project, (ProjOpt{"p1", "Studio"}));
  // The dialog was not closed in between: ImportOpen itself starts a new one, so the file picked
  // earlier is gone.
  EXPECT_EQ(shown(h.app.home.import, &ImportDialog::file), std::nullopt) << "a reopened dialog starts without a file";
  EXPECT_TRUE(h.send(Message::make<Tag::ImportSubmit>()).is_none()) << "no file chosen";
  // The first pick gets a file and the second gets nullopt, which stands for a dialog the user
  // cancelled.
  h.dialogs.answers = {"/b/roadmap.varkel", std::nullopt};
  (void)h.send(Message::make<Tag::ImportPick>());
  // Cancelled: the earlier choice is dropped.
  (void)h.send(Message::make<Tag::ImportPick>());
  EXPECT_EQ(shown(h.app.home.import, &ImportDialog::file), std::nullopt);
  EXPECT_TRUE(h.send(Message::make<Tag::ImportSubmit>()).is_none());

  h.dialogs.answers = {"/b/roadmap.varkel"};
  (void)h.send(Message::make<Tag::ImportPick>());
  EXPECT_EQ(h.lines(Message::make<Tag::ImportSubmit>()), Lines{"import /b/roadmap.varkel into p1"});
  EXPECT_TRUE(shown(h.app.home.import, &ImportDialog::busy));
  EXPECT_TRUE(h.send(Message::make<Tag::ImportSubmit>()).is_none());
  EXPECT_TRUE(h.send(Message::make<Tag::BoardImported>(std::unexpected("import failed: HTTP 400 Bad Request"))).is_none());
  EXPECT_EQ(log.lines(), Lines{"import board failed: import failed: HTTP 400 Bad Request"});
  EXPECT_TRUE(h.app.home.import.has_value());
  // A failed import keeps the file, so the submit that follows needs no new pick.
  EXPECT_EQ(shown(h.app.home.import, &ImportDialog::file), std::filesystem::path("/b/roadmap.varkel"));

  (void)h.send(Message::make<Tag::ImportSubmit>());
  // Closed while the request runs: its answer still opens the board.
  (void)h.send(Message::make<Tag::ImportClose>());
  // The answer is handled whether or not the dialog is still there: the board exists by now, so
  // the list is refreshed and the board opened.
  EXPECT_EQ(h.lines(Message::make<Tag::BoardImported>(BoardRef{"b7", "roadmap"})), (Lines{"boards", "emit OpenBoard"}));
  EXPECT_FALSE(shown(h.app.home.import, &ImportDialog::busy));
  EXPECT_EQ(shown(h.app.home.import, &ImportDialog::file), std::nullopt);
}

// A dialog closed while its request runs takes its busy state with it: opened again it can
// send, and the first request's answer leaves the new dialog and what it holds alone.
TEST(HomeTest, ADialogsBusyStateEndsWithTheDialog) {
  // Holds one dialog's messages as data, so the same steps run for all three. The busy members are
  // lambdas without captures, which convert to plain function pointers.
  struct Case {
    const char* dialog;
    Message open;
    Message close;
    Message fill;
    Message submit;
    Message answer;
    bool (*busy)(const App&);
  };
  const Case cases[] = {
      {"project", Message::make<Tag::CreateProjectOpen>(), Message::make<Tag::CreateProjectClose>(),
       Message::make<Tag::CreateProjectName>(Text{"Q3"}), Message::make<Tag::CreateProjectSubmit>(),
       Message::make<Tag::ProjectCreated>(std::string("p9")),
       [](const App& app) { return shown(app.home.create_project, &CreateProjectDialog::busy); }},
      {"board", Message::make<Tag::CreateOpen>(), Message::make<Tag::CreateClose>(),
       Message::make<Tag::CreateName>(Text{"Plan"}), Message::make<Tag::CreateSubmit>(),
       Message::make<Tag::BoardCreated>(BoardRef{"b9", "Plan"}),
       [](const App& app) { return shown(app.home.create_board, &CreateBoardDialog::busy); }},
      {"import", Message::make<Tag::ImportOpen>(), Message::make<Tag::ImportClose>(),
       Message::make<Tag::ImportPick>(), Message::make<Tag::ImportSubmit>(),
       Message::make<Tag::BoardImported>(BoardRef{"b7", "roadmap"}),
       [](const App& app) { return shown(app.home.import, &ImportDialog::busy); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    // A new Home for each case, as project choices and open dialogs would otherwise carry over to
    // the next one.
    Home h;
    (void)h.send(Message::make<Tag::ProjectList>(kProjects));
    // Used by the import case, whose fill is a file pick: one file for the first dialog and
    // another for the reopened one.
    h.dialogs.answers = {"/b/roadmap.varkel", "/b/other.varkel"};
    (void)h.send(c.open);
    (void)h.send(c.fill);
    // The case is const and send takes its message by value, so each send works on a copy and the
    // same message can be sent again later.
    EXPECT_FALSE(h.send(c.submit).is_none());
    EXPECT_TRUE(c.busy(h.app));
    (void)h.send(c.close);
    // Closing drops the busy state with the dialog although the request has not been answered.
    EXPECT_FALSE(c.busy(h.app));
    (void)h.send(c.fill);
    EXPECT_TRUE(h.send(c.submit).is_none()) << "a closed dialog sends nothing";

    (void)h.send(c.open);
    (void)h.send(c.fill);
    // A copy taken after the new dialog is filled and before the late answer arrives; any
    // difference in the dialogs afterwards comes from that answer.
    const App reopened = h.app;
    (void)h.send(c.answer);
    // All three dialogs are compared, so an answer that closed or changed a dialog of another kind
    // would fail here too.
    EXPECT_EQ(h.app.home.create_project, reopened.home.create_project);
    EXPECT_EQ(h.app.home.create_board, reopened.home.create_board);
    EXPECT_EQ(h.app.home.import, reopened.home.import);
    // The late answer must not have closed the new dialog or emptied it, since either would make
    // this submit start nothing.
    EXPECT_FALSE(h.send(c.submit).is_none()) << "the reopened dialog sends its own request";
    EXPECT_TRUE(c.busy(h.app));
  }
}

TEST(HomeTest, FiltersAcceptTheirExtensionsInAnyCase) {
  const FileFilter filter{"Резервная копия Varkel", {"varkel", "zip"}};
  for (const char* path : {"/b/a.varkel", "/b/a.ZIP", "b.Varkel"}) EXPECT_TRUE(accepts(filter, path)) << path;
  // The last extension decides, so "a.varkel.txt" is a txt file. A bare "varkel" has no dot,
  // ".zip" is a file name and not an extension, and "a." ends in an empty one.
  for (const char* path : {"/b/a.txt", "/b/varkel", "/b/a.varkel.txt", "/b/.zip", "/b/a."}) EXPECT_FALSE(accepts(filter, path)) << path;
}

}  // namespace
}  // namespace varkel_shell
