// The window's own events and the frame tick.
#include <utility>

#include <varkel_shell/tick.hpp>
#include <varkel_shell/web_views.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// A second press on the tab strip sooner than this after the first maximises the window.
constexpr double kDoublePressMs = 400.0;

// The press time is replaced on every press, so each is measured against the one just before.
// Presses at 1000 and 1300 ms are 300 apart and toggle the maximised state; one at 2000 starts a
// drag.
Task title_bar_press(App& app, double now_ms) {
  const double previous = std::exchange(app.tabs.title_press_ms, now_ms);
  return Task::window(now_ms - previous < kDoublePressMs ? WindowAction::ToggleMaximized : WindowAction::StartDrag);
}

}  // namespace

// A frame takes two messages: Tick starts the taking from the board, and BoardTickTaken brings the
// result to tick.
Task frame(App& app, const Message& message, Players& players, WebViews& web_views, double now_ms) {
  switch (message.tag()) {
    case Tag::Tick:
      return take_tick(app, web_views);
    case Tag::BoardTickTaken:
      // What was taken is handed over to tick and must not be read from the message afterwards. An
      // empty result means no work for this frame.
      if (const auto& taken = message.get<Tag::BoardTickTaken>().taken) return tick(app, now_ms, std::move(*taken), players, web_views);
      return Task::none();
    case Tag::AvatarLoaded:
      avatar_loaded(app, message.get<Tag::AvatarLoaded>(), now_ms);
      return Task::none();
    default:
      misrouted(message);
      return Task::none();
  }
}

Task window(App& app, const Message& message, double now_ms) {
  switch (message.tag()) {
    case Tag::PointerMoved:
      app.window.pointer = message.get<Tag::PointerMoved>();
      return Task::none();
    case Tag::WindowResized:
      app.window.size = message.get<Tag::WindowResized>();
      // Each resize restarts this time, so during a drag of the window's edge it marks the latest
      // change, not the first.
      app.window.resize_pending_since = now_ms;
      return Task::none();
    case Tag::TitleBarPress:
      return title_bar_press(app, now_ms);
    case Tag::FocusNext:
      return Task::focus(FocusMove::Next);
    case Tag::FocusPrevious:
      return Task::focus(FocusMove::Previous);
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
