/*
 * Chooses how often the shell ticks from the state of the app and its board. Recent input or
 * remote changes, video, text editing and viewport animation give the busy period; a shown timer,
 * uploads, loading fonts or continuous redraw give the active one; otherwise it is idle.
 */
#include <varkel_shell/subscriptions.hpp>

namespace varkel_shell {

namespace {

// The index is checked before the tab is read, and a tab without a board shows no timer.
bool timer_shown(const App& app) {
  if (app.tabs.active >= app.tabs.open.size() || !app.tabs.open[app.tabs.active].board_id) return false;
  const auto timer = app.timers.find(*app.tabs.open[app.tabs.active].board_id);
  return timer != app.timers.end() && timer->second.shown;
}

// Strict: an input exactly this long ago no longer counts.
constexpr double kInputBusyMs = 300.0;
constexpr double kRemoteBusyMs = 800.0;
}  // namespace

Subscriptions subscriptions(const App& app, const TickInputs& inputs) {
  const auto& board = inputs.board;
  const bool busy = inputs.now_ms - board.last_input_ms < kInputBusyMs || board.video_playing ||
                    board.text_editing || inputs.now_ms - board.last_remote_shared_ms < kRemoteBusyMs ||
                    board.viewport_animating;
  Subscriptions set;
  if (busy) {
    set.tick_period_ms = kBusyPeriodMs;
  } else if (timer_shown(app) || board.uploads_active > 0 || board.fonts_loading ||
             board.continuous_redraw) {
    set.tick_period_ms = kActivePeriodMs;
  } else {
    set.tick_period_ms = kIdlePeriodMs;
  }
  return set;
}

}  // namespace varkel_shell
