#include <string>
#include <string_view>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// An undo or redo whose step others have since overwritten entirely changes nothing, and says so.
constexpr std::string_view kUndoUnchangedNotice = "Отмена ничего не изменила: это уже изменили другие";
constexpr std::string_view kRedoUnchangedNotice = "Повтор ничего не изменил: это уже изменили другие";
constexpr double kHistoryNoticeMs = 4000.0;

Task history_step(App& app, bool changed, std::string_view notice) {
  if (changed) return Task::none();
  show_notice(app, std::string(notice), false);
  // Only this notice: one shown since then stays for its own time.
  return Task::delay_if(kHistoryNoticeMs, Message::make<Tag::StatusClear>(),
                        [seq = app.status_notice_seq](const App& now) { return now.status_notice_seq == seq; });
}

}  // namespace

Task top_bar(App& app, const Message& message, BoardSession& session) {
  switch (message.tag()) {
    case Tag::ZoomIn:
      session.zoom_step(1);
      break;
    case Tag::ZoomOut:
      session.zoom_step(-1);
      break;
    case Tag::ZoomReset:
      session.zoom_reset();
      app.zoom_menu_open = false;
      break;
    case Tag::ZoomFit:
      session.zoom_fit();
      app.zoom_menu_open = false;
      break;
    case Tag::ZoomMenuToggle:
      app.zoom_menu_open = !app.zoom_menu_open;
      break;
    case Tag::Undo:
      return history_step(app, session.undo(), kUndoUnchangedNotice);
    case Tag::Redo:
      return history_step(app, session.redo(), kRedoUnchangedNotice);
    case Tag::PresenceToggle:
      app.presence_open = !app.presence_open;
      break;
    case Tag::RemoteCursorsToggle:
      session.toggle_remote_cursors();
      break;
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
