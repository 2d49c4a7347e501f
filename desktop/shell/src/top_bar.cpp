#include <string>
#include <string_view>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// An undo or redo whose step others have since overwritten entirely changes nothing, and says so.
constexpr std::string_view kUndoUnchangedNotice = "Отмена ничего не изменила: это уже изменили другие";
constexpr std::string_view kRedoUnchangedNotice = "Повтор ничего не изменил: это уже изменили другие";
constexpr double kHistoryNoticeMs = 4000.0;

// The step is taken on the board; the session answers only when it changed nothing.
Task history_step(bool undo) {
  return Task::board([undo](BoardSession& session) {
    const bool changed = undo ? session.undo() : session.redo();
    return changed ? Task::none() : Task::emit(Message::make<Tag::HistoryUnchanged>(undo));
  });
}

Task history_unchanged(App& app, std::string_view notice) {
  show_notice(app, std::string(notice), false);
  // Only this notice: one shown since then stays for its own time.
  return Task::delay_if(kHistoryNoticeMs, Message::make<Tag::StatusClear>(),
                        [seq = app.screen.status_notice_seq](const App& now) { return now.screen.status_notice_seq == seq; });
}

}  // namespace

Task top_bar(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::ZoomIn:
      return Task::on_board([](BoardSession& session) { session.zoom_step(1); });
    case Tag::ZoomOut:
      return Task::on_board([](BoardSession& session) { session.zoom_step(-1); });
    case Tag::ZoomReset:
      app.screen.zoom_menu_open = false;
      return Task::on_board([](BoardSession& session) { session.zoom_reset(); });
    case Tag::ZoomFit:
      app.screen.zoom_menu_open = false;
      return Task::on_board([](BoardSession& session) { session.zoom_fit(); });
    case Tag::ZoomMenuToggle:
      app.screen.zoom_menu_open = !app.screen.zoom_menu_open;
      break;
    case Tag::Undo:
      return history_step(true);
    case Tag::Redo:
      return history_step(false);
    case Tag::HistoryUnchanged:
      return history_unchanged(app, message.get<Tag::HistoryUnchanged>() ? kUndoUnchangedNotice : kRedoUnchangedNotice);
    case Tag::PresenceToggle:
      app.screen.presence_open = !app.screen.presence_open;
      break;
    case Tag::RemoteCursorsToggle:
      return Task::on_board([](BoardSession& session) { session.toggle_remote_cursors(); });
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
