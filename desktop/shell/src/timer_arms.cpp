// The countdown panel's messages on the active board's timer, each change shared with that
// board's users; and the tick's steps: other users' states, and every board's countdown that
// reaches zero stopped, sounded and shared.
#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// The active board's countdown, made on first use; none on the Home tab.
std::pair<std::string, Timer*> active_timer(App& app) {
  const auto board = active_board_info(app);
  if (!board) return {std::string(), nullptr};
  return {board->id, &app.timers[board->id]};
}

// The countdown as it is now, shared with the users on its board.
Task broadcast(const std::string& board_id, const Timer& timer) {
  return Task::on_board([board_id, timer](BoardSession& session) { session.broadcast_timer(board_id, timer); });
}

}  // namespace

Task timer(App& app, const Message& message, double now_ms) {
  const auto [board_id, timer] = active_timer(app);
  if (timer == nullptr) return Task::none();
  Task shared = Task::none();
  const auto send = [&] { shared = broadcast(board_id, *timer); };
  switch (message.tag()) {
    case Tag::TimerPanelToggle:
      timer->shown = !timer->shown;
      app.screen.open_menu.reset();
      break;
    case Tag::TimerClose:
      if (timer->status != TimerStatus::Stopped) {
        stop(*timer, now_ms);
        send();
      }
      timer->shown = false;
      break;
    case Tag::TimerStartPause:
      start_pause(*timer, now_ms);
      bump_rev(*timer, now_ms);
      send();
      break;
    case Tag::TimerReset:
      stop(*timer, now_ms);
      send();
      break;
    case Tag::TimerAdjust:
      adjust(*timer, message.get<Tag::TimerAdjust>(), now_ms);
      bump_rev(*timer, now_ms);
      send();
      break;
    case Tag::TimerSetDuration:
      set_duration(*timer, message.get<Tag::TimerSetDuration>());
      bump_rev(*timer, now_ms);
      send();
      break;
    default:
      misrouted(message);
      break;
  }
  return shared;
}

Task timer_step(App& app, const std::vector<varkel_base::json::Json>& states, Players& players, double now_ms) {
  if (const auto [board_id, timer] = active_timer(app); timer != nullptr) {
    for (const auto& state : states) apply_received(*timer, state, now_ms);
  }
  std::vector<Task> shared;
  for (auto& [board_id, timer] : app.timers) {
    if (!end_when_over(timer, now_ms)) continue;
    players.beep();
    shared.push_back(broadcast(board_id, timer));
  }
  return Task::batch(std::move(shared));
}

}  // namespace varkel_shell::arms
