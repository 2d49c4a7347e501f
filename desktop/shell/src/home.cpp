/*
 * Handles the home screen's messages: home() switches on the tag, changes app.home and returns the
 * task to run next. Requests go out as tasks whose callback wraps the answer in another message,
 * and home() has a case that applies it. The create and import dialogs are optionals with a busy
 * flag, set on submit and cleared by answered(), which keeps a dialog from sending twice. A board
 * created or imported ends in open_new_board, which reloads the list and opens the board.
 */
#include <varkel_shell/home.hpp>

#include <varkel_base/log.hpp>
#include <varkel_shell/home_content.hpp>
#include <varkel_shell/session_file.hpp>

#include "arms.hpp"

namespace varkel_shell {

// Gives an empty list both before the projects have loaded and when there are none; first_project
// turns either case into no choice.
std::vector<ProjOpt> project_options(const App& app) {
  std::vector<ProjOpt> options;
  if (app.home.projects)
    for (const auto& project : *app.home.projects) options.push_back(ProjOpt{project.id, project.name});
  return options;
}

// The answer arrives as a BoardList message, upon which board_list stores it and asks for the
// previews still missing.
Task refresh_boards_task(const App& app) {
  return Task::call(FetchBoardList{app.config.api_base, app.sign_in.token, [](HomeBoards boards) {
                                     return Message::make<Tag::BoardList>(std::move(boards));
                                   }});
}

namespace arms {

namespace {

// The dialog's file filter and title of a backup to restore.
constexpr std::string_view kImportTitle = "Выберите файл доски";
FileFilter backup_filter() { return FileFilter{"Резервная копия Varkel", {"varkel", "zip"}}; }

// The default project of the create and import dialogs: the first in the order of the stored list.
std::optional<ProjOpt> first_project(const App& app) {
  auto options = project_options(app);
  if (options.empty()) return std::nullopt;
  return std::move(options.front());
}

// A preview fetch for every listed board that has an address and neither a preview nor a fetch
// on its way; a second list while the first fetches run asks for nothing again.
Task board_list(App& app, HomeBoards boards) {
  std::vector<Task> fetches;
  for (const auto& board : boards) {
    // Of four boards, one without an address, one whose preview is held and one still being
    // fetched are skipped, which leaves one request.
    if (!board.preview_url || app.home.thumbs.contains(board.id) || app.home.thumb_requests.contains(board.id)) continue;
    // Marked before the fetch is queued, so an id listed twice is fetched once; thumb_loaded takes
    // the mark away.
    app.home.thumb_requests.insert(board.id);
    fetches.push_back(Task::call(FetchThumb{board.id, *board.preview_url, [](KeyedImage thumb) {
                                              return Message::make<Tag::ThumbLoaded>(std::move(thumb));
                                            }}));
  }
  update_log()->debug("board list: {} boards", boards.size());
  // Moved last, since the loop and the log line still read the list.
  app.home.boards = std::move(boards);
  return Task::batch(std::move(fetches));
}

void thumb_loaded(App& app, const KeyedImage& thumb) {
  // Erased for a failed fetch too; a mark left behind would make board_list skip this board from
  // then on.
  app.home.thumb_requests.erase(thumb.key);
  // A failed fetch leaves the placeholder; the next list asks again.
  if (thumb.image.rgba.empty()) return;
  app.home.thumbs.insert_or_assign(thumb.key, thumb.image);
}

// The view changes at once in memory, and the returned task writes it to the preferences file.
// Without a path the choice is not written.
Task boards_view(App& app, std::string_view key) {
  const auto layout = home_content::layout_of(key);
  app.home.boards_view_mode = layout;
  if (!app.config.prefs_path) return Task::none();
  // The callback turns the file's present text into the new one. It captures layout by value
  // because it can run after this function has returned.
  return Task::rewrite_file(*app.config.prefs_path, [layout](std::optional<std::string> text) {
    return prefs_with_board_view(text, layout);
  });
}

Task create_project_submit(App& app) {
  if (!app.home.create_project || app.home.create_project->busy) return Task::none();
  const auto name = trim_blanks(app.home.create_project->name);
  // A name made of blanks trims to nothing: no request is sent and the dialog stays open.
  if (name.empty()) return Task::none();
  app.home.create_project->busy = true;
  return Task::call(CreateProject{app.config.api_base, app.sign_in.token, std::string(name), [](TextResult result) {
                                    return Message::make<Tag::ProjectCreated>(std::move(result));
                                  }});
}

// The answer of the dialog's request, when the dialog that sent it is still open: closed on
// success, ready for another try on failure. A dialog opened since then is left as it is.
template <class Dialog>
void answered(std::optional<Dialog>& dialog, bool ok) {
  if (!dialog || !dialog->busy) return;
  if (ok)
    dialog.reset();
  else
    dialog->busy = false;
}

// The dialog is settled first, then a success reloads the project list. A failure leaves the list
// alone and lets an open dialog submit again.
Task project_created(App& app, const TextResult& result) {
  answered(app.home.create_project, result.has_value());
  if (!result) {
    update_log()->warn("create project failed: {}", result.error());
    return Task::none();
  }
  return Task::call(FetchProjects{app.config.api_base, app.sign_in.token, [](HomeProjects projects) {
                                    return Message::make<Tag::ProjectList>(std::move(projects));
                                  }});
}

// A second submit while the first request runs (a double Enter) sends nothing.
Task create_submit(App& app) {
  if (!app.home.create_board || app.home.create_board->busy) return Task::none();
  const auto title = trim_blanks(app.home.create_board->name);
  // The request needs a project id, and create_board_project is dereferenced below on the strength
  // of this check.
  if (title.empty() || !app.home.create_board_project) return Task::none();
  app.home.create_board->busy = true;
  return Task::call(CreateBoard{app.config.api_base, app.sign_in.token, std::string(title), app.home.create_board_project->id,
                                app.home.create_board_visibility == VisOpt::Public ? "public" : "private",
                                [](BoardResult result) { return Message::make<Tag::BoardCreated>(std::move(result)); }});
}

// Needs an open dialog, a chosen file, a project and no request under way. The dereferences below
// rely on this test, which itself must check the dialog before reading its members.
Task import_submit(App& app) {
  if (!app.home.import || !app.home.import->file || !app.home.import_project || app.home.import->busy) return Task::none();
  app.home.import->busy = true;
  return Task::call(ImportBoard{app.config.api_base, app.sign_in.token, app.home.import_project->id, *app.home.import->file,
                                [](BoardResult result) { return Message::make<Tag::BoardImported>(std::move(result)); }});
}

// The list reloaded and the new board opened in a tab.
Task open_new_board(const App& app, const BoardRef& board) {
  // OpenBoard carries the BoardRef from the answer, not a position in the list being reloaded.
  return Task::batch({refresh_boards_task(app), Task::emit(Message::make<Tag::OpenBoard>(board))});
}

// The new board is opened even if the dialog was closed in the meantime: answered() then does
// nothing, but the result is still used.
Task board_created(App& app, const BoardResult& result) {
  answered(app.home.create_board, result.has_value());
  if (!result) {
    update_log()->warn("create board failed: {}", result.error());
    return Task::none();
  }
  return open_new_board(app, *result);
}

// Takes the same path as board_created, with the import dialog as the one to settle.
Task board_imported(App& app, const BoardResult& result) {
  answered(app.home.import, result.has_value());
  if (!result) {
    update_log()->warn("import board failed: {}", result.error());
    return Task::none();
  }
  return open_new_board(app, *result);
}

}  // namespace

// Changes to app are made before this returns; what has to wait, such as a request or the file
// chooser, is left to the returned task.
Task home(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::BoardList:
      return board_list(app, message.get<Tag::BoardList>());
    case Tag::ProjectList:
      app.home.projects = message.get<Tag::ProjectList>();
      return Task::none();
    case Tag::ThumbLoaded:
      thumb_loaded(app, message.get<Tag::ThumbLoaded>());
      return Task::none();
    case Tag::HomeNav: {
      // An unknown name is logged and leaves both the section and the open project as they were.
      const auto section = choice_named<HomeSection>(kHomeSections, message.get<Tag::HomeNav>().value);
      if (!section) {
        update_log()->warn("no home section is named {}", message.get<Tag::HomeNav>().value);
        return Task::none();
      }
      app.home.section = *section;
      // page_of puts an open project before the section, so without this reset the chosen section
      // would not show.
      app.home.open_project.reset();
      return Task::none();
    }
    case Tag::OpenProject:
      app.home.open_project = message.get<Tag::OpenProject>();
      return Task::none();
    case Tag::CloseProject:
      app.home.open_project.reset();
      return Task::none();
    case Tag::ProjectsView:
      app.home.projects_view_mode = home_content::layout_of(message.get<Tag::ProjectsView>().value);
      return Task::none();
    case Tag::BoardsView:
      return boards_view(app, message.get<Tag::BoardsView>().value);
    case Tag::ProjectSort:
      app.home.project_sort = message.get<Tag::ProjectSort>();
      return Task::none();
    case Tag::BoardSort:
      app.home.board_sort = message.get<Tag::BoardSort>();
      return Task::none();
    case Tag::BoardFilter:
      app.home.board_filter = message.get<Tag::BoardFilter>();
      return Task::none();
    case Tag::HomeSearch:
      app.home.search = message.get<Tag::HomeSearch>().value;
      return Task::none();

    case Tag::CreateProjectOpen:
      // emplace() replaces a dialog that is already open, so its name and busy flag start afresh;
      // CreateOpen below keeps them instead.
      app.home.create_project.emplace();
      return Task::none();
    case Tag::CreateProjectClose:
      app.home.create_project.reset();
      return Task::none();
    case Tag::CreateProjectName:
      if (app.home.create_project) app.home.create_project->name = message.get<Tag::CreateProjectName>().value;
      return Task::none();
    case Tag::CreateProjectSubmit:
      return create_project_submit(app);
    case Tag::ProjectCreated:
      return project_created(app, message.get<Tag::ProjectCreated>());

    case Tag::CreateOpen:
      // Open already: the name typed stays.
      if (!app.home.create_board) app.home.create_board.emplace();
      // The project choice lives outside the dialog and survives CreateClose, so an earlier pick
      // is offered again. With no projects it stays empty and create_submit sends nothing.
      if (!app.home.create_board_project) app.home.create_board_project = first_project(app);
      return Task::none();
    case Tag::CreateClose:
      app.home.create_board.reset();
      return Task::none();
    case Tag::CreateName:
      if (app.home.create_board) app.home.create_board->name = message.get<Tag::CreateName>().value;
      return Task::none();
    case Tag::CreateProjectSel:
      app.home.create_board_project = message.get<Tag::CreateProjectSel>();
      return Task::none();
    case Tag::CreateVisSel:
      app.home.create_board_visibility = message.get<Tag::CreateVisSel>();
      return Task::none();
    case Tag::CreateSubmit:
      return create_submit(app);
    case Tag::BoardCreated:
      return board_created(app, message.get<Tag::BoardCreated>());

    case Tag::ImportOpen:
      // Opening again drops the chosen file and the busy flag, while the project picked earlier is
      // kept.
      app.home.import.emplace();
      if (!app.home.import_project) app.home.import_project = first_project(app);
      return Task::none();
    case Tag::ImportClose:
      app.home.import.reset();
      return Task::none();
    case Tag::ImportProjectSel:
      app.home.import_project = message.get<Tag::ImportProjectSel>();
      return Task::none();
    case Tag::ImportPick:
      if (!app.home.import) return Task::none();
      // The choice comes back as a message instead of being written to app from the callback.
      // Cancelling gives an empty list, choosing a file a list of one.
      return Task::open_file(std::string(kImportTitle), backup_filter(), [](std::optional<std::filesystem::path> file) {
        return Task::emit(Message::make<Tag::ImportFileChosen>(file ? Paths{std::move(*file)} : Paths{}));
      });
    case Tag::ImportFileChosen: {
      // The dialog can have been closed while the file chooser was up; the choice is then dropped.
      if (!app.home.import) return Task::none();
      // A cancelled dialog drops the file chosen before.
      const auto& files = message.get<Tag::ImportFileChosen>();
      // An import takes one file, so paths after the first are ignored.
      app.home.import->file = files.empty() ? std::nullopt : std::optional(files.front());
      return Task::none();
    }
    case Tag::ImportSubmit:
      return import_submit(app);
    case Tag::BoardImported:
      return board_imported(app, message.get<Tag::BoardImported>());
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace arms

}  // namespace varkel_shell
