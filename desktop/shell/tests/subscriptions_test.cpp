/*
 * Checks how subscriptions() turns a board's recent activity and its timer panel into a tick
 * period. The rows start from an idle board, and the loop builds a fresh App for each, so no row
 * sees another's state. Three periods are expected: 16 ms while something is moving or being
 * typed, 50 ms for slower work such as an upload, and 100 ms at rest.
 */
#include <gtest/gtest.h>

#include <varkel_shell/subscriptions.hpp>

namespace varkel_shell {
namespace {

// Against kLongAgo this makes an idle board's last input 5,000,000 ms old, far beyond the 300 ms
// and 800 ms edges tested below.
constexpr double kNow = 5'000'000.0;
constexpr double kLongAgo = 0.0;

BoardActivity idle() { return BoardActivity{.last_input_ms = kLongAgo, .last_remote_shared_ms = kLongAgo}; }

TEST(SubscriptionsTest, TickPeriodFollowsTheBoardsActivity) {
  struct Case {
    const char* what;
    BoardActivity board;
    bool timer_panel;
    double period;
  };
  // Changes a copy of the idle board, so the fields a row does not mention keep their idle values.
  auto with = [](auto change) {
    auto board = idle();
    change(board);
    return board;
  };
  const Case cases[] = {
      {"idle", idle(), false, 100.0},
      {"input 299 ms ago", with([](auto& b) { b.last_input_ms = kNow - 299.0; }), false, 16.0},
      {"input 300 ms ago", with([](auto& b) { b.last_input_ms = kNow - 300.0; }), false, 100.0},
      {"remote 500 ms ago", with([](auto& b) { b.last_remote_shared_ms = kNow - 500.0; }), false, 16.0},
      {"remote 800 ms ago", with([](auto& b) { b.last_remote_shared_ms = kNow - 800.0; }), false, 100.0},
      {"remote 900 ms ago", with([](auto& b) { b.last_remote_shared_ms = kNow - 900.0; }), false, 100.0},
      {"video", with([](auto& b) { b.video_playing = true; }), false, 16.0},
      {"editing", with([](auto& b) { b.text_editing = true; }), false, 16.0},
      {"animating", with([](auto& b) { b.viewport_animating = true; }), false, 16.0},
      {"timer panel", idle(), true, 50.0},
      {"an upload", with([](auto& b) { b.uploads_active = 1; }), false, 50.0},
      {"a font loading", with([](auto& b) { b.fonts_loading = true; }), false, 50.0},
      {"continuous", with([](auto& b) { b.continuous_redraw = true; }), false, 50.0},
      {"busy wins over the timer", with([](auto& b) { b.text_editing = true; }), true, 16.0},
  };
  for (const auto& c : cases) {
    App app;
    app.tabs.open.push_back(Tab{"b", "Board"});
    app.tabs.active = 1;
    // Keyed by the same board id as the tab pushed above.
    app.timers["b"].shown = c.timer_panel;
    const auto set = subscriptions(app, TickInputs{kNow, c.board});
    EXPECT_EQ(set.tick_period_ms, c.period) << c.what;
    // Both are expected in every row, whatever the period.
    EXPECT_TRUE(set.window_resized && set.event_filter) << c.what;
  }
}

}  // namespace
}  // namespace varkel_shell
