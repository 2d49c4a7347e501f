#include <utility>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// A second press on the tab strip sooner than this after the first maximises the window.
constexpr double kDoublePressMs = 400.0;

Task title_bar_press(App& app, double now_ms) {
  const double previous = std::exchange(app.title_press_ms, now_ms);
  return Task::window(now_ms - previous < kDoublePressMs ? WindowAction::ToggleMaximized : WindowAction::StartDrag);
}

}  // namespace

Task top_bar(App& app, const Message& message, BoardSession& session, double now_ms) {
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
    case Tag::PresenceToggle:
      app.presence_open = !app.presence_open;
      break;
    case Tag::RemoteCursorsToggle:
      session.toggle_remote_cursors();
      break;
    case Tag::SupportReportOpen:
      app.support_open = true;
      app.support_message.reset();
      app.presence_open = false;
      break;
    case Tag::SupportReportClose:
      // A report still being sent answers later; its answer finds the dialog closed.
      app.support_open = false;
      app.support_sending = false;
      app.support_message.reset();
      break;
    case Tag::TitleBarPress:
      return title_bar_press(app, now_ms);
    default:
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
