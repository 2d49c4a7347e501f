/*
 * Turns title, grid, background, sticker, privacy and selection messages into changes of the App
 * plus tasks that run later against the BoardSession. The App fields are updated at once, so the
 * interface shows a choice before the board has taken it. Message values are copied into each
 * task's lambda, because the message and App are not at hand when it runs. A rename goes three
 * ways: to the tab, to the session and, with a token, to the server.
 */
#include <varkel_base/json.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

using varkel_base::json::Json;

constexpr std::string_view kRenameFailedNotice = "Не удалось переименовать доску";

// Null when the active index is past the open tabs or the tab has no board, so a non-null result
// guarantees that board_id may be dereferenced.
Tab* active_board_tab(App& app) {
  if (app.tabs.active >= app.tabs.open.size() || !app.tabs.open[app.tabs.active].board_id) return nullptr;
  return &app.tabs.open[app.tabs.active];
}

// Editing ends before the checks, so a blank or unchanged title closes the editor too and leaves
// the tab's title as it was. The tab takes the new title without waiting for the server's answer,
// which comes back as BoardRenamed.
Task title_commit(App& app) {
  app.screen.title_editing = false;
  const std::string title(trim_blanks(app.screen.title_draft));
  Tab* tab = active_board_tab(app);
  if (title.empty() || tab == nullptr || tab->title == title) return Task::none();
  tab->title = title;
  auto known = board_title(*tab->board_id, title);
  // Without a token only the session is told; no server call is queued.
  if (!app.sign_in.token) return known;
  return Task::batch({std::move(known),
                      Task::call(Manage{app.config.api_base, app.sign_in.token, ManageAction::PatchBoardTitle, *tab->board_id, title,
                                        [](Done result) { return Message::make<Tag::BoardRenamed>(std::move(result)); }})});
}

// The board-side step of a display choice runs only with an active board; the field is the
// menu's check mark either way.
Task configure(std::string plugin, Json config) {
  return Task::on_board([plugin = std::move(plugin), config = std::move(config)](BoardSession& session) {
    if (session.active_board()) session.set_plugin_config(plugin, config);
  });
}

}  // namespace

void show_notice(App& app, std::string text, bool error) {
  app.screen.status_notice = std::move(text);
  app.screen.status_notice_error = error;
  // Goes up even when the text repeats, so two equal notices in a row can still be told apart.
  ++app.screen.status_notice_seq;
}

void rename_failed(App& app) { show_notice(app, std::string(kRenameFailedNotice), true); }

Task board_title(const std::string& board_id, const std::string& title) {
  return Task::on_board([board_id, title](BoardSession& session) { session.set_board_title(board_id, title); });
}

Task board_settings(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::TitleEditStart: {
      const Tab* tab = active_board_tab(app);
      app.screen.title_draft = tab != nullptr ? tab->title : std::string();
      app.screen.title_editing = true;
      app.screen.open_menu.reset();
      break;
    }
    case Tag::TitleInput:
      app.screen.title_draft = message.get<Tag::TitleInput>().value;
      break;
    case Tag::TitleCommit:
      return title_commit(app);
    case Tag::GridTypeSet:
      app.screen.grid_type = message.get<Tag::GridTypeSet>().value;
      return configure("grid", Json{{"gridType", app.screen.grid_type}});
    case Tag::BoardBgColor: {
      app.screen.board_bg = message.get<Tag::BoardBgColor>();
      // Bytes become fractions of one: a channel of 51 gives 0.2.
      const float r = app.screen.board_bg.r / 255.0f, g = app.screen.board_bg.g / 255.0f, b = app.screen.board_bg.b / 255.0f;
      return Task::on_board([r, g, b](BoardSession& session) {
        if (session.active_board()) session.set_background(r, g, b);
        // A board still being built shows the choice too.
        session.set_new_board_background(r, g, b);
      });
    }
    case Tag::MenuFlyout:
      app.screen.open_flyout = message.get<Tag::MenuFlyout>().value;
      break;
    case Tag::StickerAuthorsToggle:
      app.screen.show_sticker_authors = !app.screen.show_sticker_authors;
      return configure("sticker", Json{{"showAuthors", app.screen.show_sticker_authors}});
    case Tag::PrivacyModeToggle:
      app.screen.privacy_mode = !app.screen.privacy_mode;
      // The new state is captured by value, so two quick toggles send on and then off instead of
      // both reading the final field.
      return Task::on_board([on = app.screen.privacy_mode](BoardSession& session) {
        if (session.active_board()) session.set_privacy_mode(on);
      });
    case Tag::SelectById:
      return Task::on_board([id = message.get<Tag::SelectById>().value](BoardSession& session) { session.select_by_id(id); });
    case Tag::FocusById:
      return Task::on_board([id = message.get<Tag::FocusById>().value](BoardSession& session) { session.focus_by_id(id); });
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
