/*
 * Handles the project and board menus of the home screen, the rename dialog, deletion and the
 * export of a board backup. projects() routes each message; changes at the service go out through
 * manage(), and the answer comes back as another message that projects() handles. The state
 * between those steps lives in app.home.menus, where a menu closes as soon as an item is chosen,
 * without waiting for the answer. Successful changes end in a reload of the board list, alone or
 * with the project list; failures are logged.
 */
#include <algorithm>

#include <varkel_shell/home.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

constexpr std::string_view kBackupSaveTitle = "Сохранить доску";

// Binds the address and sign-in token as they are at the time of the call; `then` turns the
// service's result into the message that carries on.
Task manage(const App& app, ManageAction action, std::string id, std::string name, std::function<Message(Done)> then) {
  return Task::call(Manage{app.config.api_base, app.sign_in.token, action, std::move(id), std::move(name), std::move(then)});
}

Message project_done(Done result) { return Message::make<Tag::ProjectActionDone>(std::move(result)); }
Message board_done(Done result) { return Message::make<Tag::BoardActionDone>(std::move(result)); }

Task fetch_projects(const App& app) {
  return Task::call(FetchProjects{app.config.api_base, app.sign_in.token, [](HomeProjects projects) {
                                    return Message::make<Tag::ProjectList>(std::move(projects));
                                  }});
}

// Both home lists reloaded after a change the service took.
Task reload_lists(const App& app) { return Task::batch({refresh_boards_task(app), fetch_projects(app)}); }

// Does nothing without an open dialog, a name that is more than blanks, or an id. The trimmed name
// is sent, so "  Plan " becomes "Plan".
Task rename_submit(App& app) {
  if (!app.home.menus.rename) return Task::none();
  auto& rename = *app.home.menus.rename;
  const std::string name(trim_blanks(rename.text));
  if (name.empty() || rename.id.empty()) return Task::none();
  // Set until the answer arrives: rename_answered clears it on failure and drops the whole dialog
  // on success.
  rename.saving = true;
  // A project has no tab to retitle, and its answer takes the path shared by project actions; a
  // board's answer comes back as BoardRenamed.
  if (rename.is_project) return manage(app, ManageAction::RenameProject, rename.id, name, project_done);
  // The tabs show the new title at once; the service's answer does not change them back.
  for (auto& tab : app.tabs.open)
    if (tab.board_id == rename.id) tab.title = name;
  return Task::batch({board_title(rename.id, name),
                      manage(app, ManageAction::PatchBoardTitle, rename.id, name,
                             [](Done result) { return Message::make<Tag::BoardRenamed>(std::move(result)); })});
}

// The answer of a project action or a rename: the rename dialog closed on success, ready for
// another try on failure.
void rename_answered(App& app, bool ok) {
  // The dialog can be gone by the time the answer arrives, since deleting a project resets it.
  if (!app.home.menus.rename) return;
  if (ok)
    app.home.menus.rename.reset();
  else
    app.home.menus.rename->saving = false;
}

Task project_delete(App& app, const std::string& project_id) {
  // The menu and the project's open view go before the service has answered; a refusal does not
  // bring them back.
  app.home.menus.project.reset();
  if (app.home.open_project && app.home.open_project->id == project_id) app.home.open_project.reset();
  // The success names the project, whose boards went with it.
  return manage(app, ManageAction::DeleteProject, project_id, {}, [project_id](Done result) {
    // A failure takes the ordinary project path, which logs it. The id is captured by value
    // because the answer outlives the message it was read from.
    if (!result) return project_done(std::move(result));
    return Message::make<Tag::ProjectDeleted>(Id{project_id});
  });
}

// The tab of the board closed as the tab's own close button does, when it has one.
Task close_board_tab(App& app, const std::string& board_id) {
  // The search compares with an optional because a tab's board_id can be empty; a tab without a
  // board never matches.
  const auto found = std::ranges::find(app.tabs.open, std::optional(board_id), &Tab::board_id);
  if (found == app.tabs.open.end()) return Task::none();
  return close_tab(app, static_cast<std::size_t>(found - app.tabs.open.begin()));
}

// Runs once the service has confirmed the deletion. The tabs are matched against the board list
// still in memory, which has to be read before the reload replaces it.
Task project_deleted(App& app, const std::string& project_id) {
  std::vector<Task> tasks;
  if (app.home.boards)
    for (const auto& board : *app.home.boards)
      if (board.project_id == project_id) tasks.push_back(close_board_tab(app, board.id));
  // The dialog is dropped because its target may have been the project just deleted or one of its
  // boards.
  app.home.menus.rename.reset();
  tasks.push_back(reload_lists(app));
  return Task::batch(std::move(tasks));
}

Task project_action_done(App& app, const Done& result) {
  // Comes before the check of the result, so that a failed rename also frees the dialog for
  // another try.
  rename_answered(app, result.has_value());
  if (!result) {
    update_log()->warn("project action failed: {}", result.error());
    return Task::none();
  }
  return reload_lists(app);
}

// Unlike a project action, a renamed board needs only the board list again, not the projects.
Task board_renamed(App& app, const Done& result) {
  rename_answered(app, result.has_value());
  if (!result) {
    // The service keeps the old title; the tab shows the new one until the next board list.
    update_log()->warn("rename failed: {}", result.error());
    rename_failed(app);
    return Task::none();
  }
  return refresh_boards_task(app);
}

// The tab closes and the deletion is requested in one batch, so the tab does not wait for the
// service. The answer arrives as BoardActionDone, which reloads both lists on success.
Task board_delete(App& app, const std::string& board_id) {
  app.home.menus.board.reset();
  app.home.menus.delete_confirm.reset();
  return Task::batch({close_board_tab(app, board_id),
                      manage(app, ManageAction::DeleteBoard, board_id, {}, board_done)});
}

// The save dialog runs on this thread; the write does not.
Task backup_ready(const BackupReady& ready) {
  if (!ready.bytes) {
    update_log()->warn("export failed: {}", ready.bytes.error());
    return Task::none();
  }
  // The bytes are copied out of the message, which is const here, into the closure. The closure is
  // mutable so that it can move them on into the write instead of copying them again. A cancelled
  // dialog gives no path and writes nothing.
  return Task::save_file(std::string(kBackupSaveTitle), ready.file_name,
                         [bytes = *ready.bytes](std::optional<std::filesystem::path> path) mutable {
                           if (!path) return Task::none();
                           return Task::call(WriteBackup{std::move(*path), std::move(bytes)});
                         });
}

}  // namespace

// Copies the target's id and name, so the dialog does not depend on the menu it was opened from.
// The last field is the saving flag, which starts off.
void open_rename(App& app, bool is_project, const ProjOpt& target) {
  app.home.menus.rename = RenameDialog{is_project, target.id, target.name, false};
}

Task projects(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::ProjectMenu:
      app.home.menus.project = message.get<Tag::ProjectMenu>();
      // The menu opens where the pointer was when the message was handled.
      app.home.menus.project_anchor = app.window.pointer;
      return Task::none();
    case Tag::ProjectMenuClose:
      app.home.menus.project.reset();
      return Task::none();
    case Tag::ProjectRename:
      // The exchange closes the menu and hands its project to the dialog in one step; with no menu
      // open nothing happens.
      if (auto project = std::exchange(app.home.menus.project, std::nullopt)) open_rename(app, true, *project);
      return Task::none();
    case Tag::ProjectFavorite:
      app.home.menus.project.reset();
      return manage(app, ManageAction::FavoriteProject, message.get<Tag::ProjectFavorite>().value, {}, project_done);
    case Tag::ProjectDelete:
      return project_delete(app, message.get<Tag::ProjectDelete>().value);
    case Tag::ProjectDeleted:
      return project_deleted(app, message.get<Tag::ProjectDeleted>().value);
    case Tag::ProjectActionDone:
      return project_action_done(app, message.get<Tag::ProjectActionDone>());
    case Tag::RenameText:
      // Text that arrives after the dialog has closed is dropped.
      if (app.home.menus.rename) app.home.menus.rename->text = message.get<Tag::RenameText>().value;
      return Task::none();
    case Tag::RenameSubmit:
      return rename_submit(app);
    case Tag::BoardRenamed:
      return board_renamed(app, message.get<Tag::BoardRenamed>());
    case Tag::BoardFavorite:
      app.home.menus.board.reset();
      return manage(app, ManageAction::FavoriteBoard, message.get<Tag::BoardFavorite>().value, {}, board_done);
    case Tag::BoardDeleteAsk:
      app.home.menus.board.reset();
      // Only records which board is in question; nothing is deleted until BoardDelete arrives.
      app.home.menus.delete_confirm = message.get<Tag::BoardDeleteAsk>();
      return Task::none();
    case Tag::BoardDeleteCancel:
      app.home.menus.delete_confirm.reset();
      return Task::none();
    case Tag::BoardDelete:
      return board_delete(app, message.get<Tag::BoardDelete>().value);
    case Tag::BoardActionDone: {
      const auto& result = message.get<Tag::BoardActionDone>();
      if (result) return reload_lists(app);
      update_log()->warn("board action failed: {}", result.error());
      return Task::none();
    }
    case Tag::BoardBackupExport: {
      app.home.menus.board.reset();
      const auto& board = message.get<Tag::BoardBackupExport>();
      // The export answers with BoardBackupReady, which opens the save dialog.
      return Task::call(ExportBackup{app.config.api_base, app.sign_in.token, board.id, board.title, [](BackupReady ready) {
                                       return Message::make<Tag::BoardBackupReady>(std::move(ready));
                                     }});
    }
    case Tag::BoardBackupReady:
      return backup_ready(message.get<Tag::BoardBackupReady>());
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
