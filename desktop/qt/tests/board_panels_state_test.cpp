// The board panels' state: the active board's countdown only while shown, and a change
// announced only when what the overlay shows changed.
#include <gtest/gtest.h>

#include <QStringList>

#include <varkel_desktop_qt/board_panels_state.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_shell::TimerStatus;

varkel_shell::App two_boards() {
  varkel_shell::App app;
  app.tabs = {{std::nullopt, "Home"}, {"a", "A"}, {"b", "B"}};
  app.active_tab = 1;
  return app;
}

TEST(BoardPanelsState, TheOverlayShowsTheActiveBoardsShownTimerOnly) {
  auto app = two_boards();
  app.timers["b"].shown = true;
  BoardPanelsState state;
  int changed = 0;
  QObject::connect(&state, &BoardPanelsState::timerChanged, [&changed] { ++changed; });
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.timer().isEmpty());
  EXPECT_EQ(changed, 0);

  app.active_tab = 2;
  state.refresh(app, 0.0);
  EXPECT_EQ(state.timer().value("label").toString(), QStringLiteral("05:00"));
  EXPECT_EQ(changed, 1);
  state.refresh(app, 10.0);
  EXPECT_EQ(changed, 1);

  app.active_tab = 0;
  state.refresh(app, 0.0);
  EXPECT_TRUE(state.timer().isEmpty());
}

TEST(BoardPanelsState, ARunningTimerInItsLastSecondsWarnsAndBlinks) {
  auto app = two_boards();
  auto& timer = app.timers["a"];
  timer.shown = true;
  timer.status = TimerStatus::Running;
  timer.duration_sec = 60;
  timer.ends_at = 1200.0 + 10'000.0;
  BoardPanelsState state;
  state.refresh(app, 1200.0);
  const auto& view = state.timer();
  EXPECT_EQ(view.value("label").toString(), QStringLiteral("00:10"));
  EXPECT_TRUE(view.value("warning").toBool());
  EXPECT_TRUE(view.value("running").toBool());
  EXPECT_EQ(view.value("controls").toStringList(),
            (QStringList{"label", "divider", "add30s", "add1m", "add5m", "stop", "startPause", "close"}));
  EXPECT_DOUBLE_EQ(view.value("fillAlpha").toDouble(), static_cast<double>(0.85f));
  state.refresh(app, 1800.0);
  EXPECT_DOUBLE_EQ(state.timer().value("fillAlpha").toDouble(), static_cast<double>(0.3f));
}

}  // namespace
}  // namespace varkel_desktop_qt
