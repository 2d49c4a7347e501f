// The board screen over a board of 10,000 records in a 1280 x 720 window on the X server (run
// under Xvfb): a changed board frame from its start to the swap that shows it, with every
// layer of the screen over it and 20 other users' cursors moved for it, against the same frame
// with every layer but the board hidden (30 of each, alternating; medians); and the views'
// notifications over 1,000 idle ticks of the screen's state.
//   desktop board_screen entities=10000 cursors=20 bare_ms=<t> screen_ms=<t> ratio=<screen_ms/bare_ms>
//     idle_notifies=<n>
// The document is read from a snapshot file (VARKEL_SNAPSHOT, VARKEL_API unset).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QQuickItem>

#include "bench_board.hpp"
#include "bench_timing.hpp"
#include "bench_window.hpp"

#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_desktop_qt/shell_state.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::kBoard;
using varkel_desktop_bench::kRecords;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_bench::spin_until;

constexpr int kSamples = 30;
constexpr int kCursors = 20;
constexpr int kIdleTicks = 1000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The cursors of the frame `step`, each a little further along its own line.
std::vector<varkel_shell::RemoteCursor> cursors(int step) {
  std::vector<varkel_shell::RemoteCursor> out;
  for (int i = 0; i < kCursors; ++i) {
    const auto at = static_cast<float>(step * 3 + i * 50);
    out.push_back({"User " + std::to_string(i), {100.0F + at, 80.0F + static_cast<float>(i * 25)},
                   {static_cast<std::uint8_t>(i * 12), 80, 200}});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::use_compiled_in_fonts();

  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(std::nullopt, clock);
  if (!varkel_desktop_bench::store_bench_board(session, "desktop_bench_board_screen")) return 1;
  session.set_active(kBoard);

  varkel_desktop_bench::SwapWindow shown;
  if (!shown.show(kWidth, kHeight)) {
    std::fprintf(stderr, "desktop_bench_board_screen: the window never showed\n");
    return 1;
  }
  const auto published = [&] { return session.frame() ? session.frame()->number : 0; };

  // The board screen, as the program shows it.
  varkel_shell::App app;
  app.tabs.open.push_back(varkel_shell::Tab{kBoard, "Bench"});
  app.tabs.active = 1;
  app.screen.view = varkel_shell::BoardView{};
  app.screen.view.viewport = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
  app.screen.view.remote_cursors = cursors(0);
  varkel_desktop_qt::ShellState state;
  state.set_board_loaded(true);
  state.refresh(app);
  varkel_desktop_bench::Views views;
  auto* screen = views.show(shown, "BoardScreen.qml", state, "desktop_bench_board_screen");
  if (screen == nullptr) return 1;
  auto* surface = screen->findChild<varkel_desktop_qt::BoardSurface*>(QStringLiteral("boardSurface"));
  if (surface == nullptr) {
    std::fprintf(stderr, "desktop_bench_board_screen: the screen made no board surface\n");
    return 1;
  }
  surface->set_board(&session);
  // The board alone: every layer over it hidden.
  const auto layers_shown = [&](bool shown_too) {
    for (auto* layer : screen->childItems()) {
      if (layer != surface) layer->setVisible(shown_too);
    }
  };
  // A changed board frame from the request to the swap showing it.
  const auto changed_frame = [&]() -> std::optional<double> {
    const auto was = published();
    const int swaps = shown.swaps();
    session.set_last_change_ms(clock.now_ms());
    const auto start = Clock::now();
    surface->request_frame();
    if (!shown.swapped_after(swaps) || !spin_until([&] { return published() != was; })) return std::nullopt;
    return ms_between(start, Clock::now());
  };
  if (!spin_until([&] {
        surface->request_frame();
        return published() > 0;
      })) {
    std::fprintf(stderr, "desktop_bench_board_screen: the board was never drawn\n");
    return 1;
  }
  // Alternating, so that both see the same machine: the bare frame, then the screen's with the
  // cursors moved.
  std::vector<double> bare_spans;
  std::vector<double> screen_spans;
  for (int i = 0; i < kSamples; ++i) {
    layers_shown(false);
    const auto bare = changed_frame();
    layers_shown(true);
    app.screen.view.remote_cursors = cursors(i + 1);
    state.refresh(app);
    const auto with_screen = changed_frame();
    if (!bare || !with_screen) {
      std::fprintf(stderr, "desktop_bench_board_screen: a changed frame was not shown\n");
      return 1;
    }
    bare_spans.push_back(*bare);
    screen_spans.push_back(*with_screen);
  }

  // Idle ticks: the state brought up to an unchanged application, as every message does.
  const auto notified = state.notifications();
  for (int tick = 0; tick < kIdleTicks; ++tick) {
    state.set_board_loaded(true);
    state.refresh(app);
  }
  const auto idle_notifies = state.notifications() - notified;

  const double bare_ms = median(bare_spans);
  const double screen_ms = median(screen_spans);
  std::printf("desktop board_screen entities=%llu cursors=%d bare_ms=%.2f screen_ms=%.2f ratio=%.2f idle_notifies=%zu\n",
              static_cast<unsigned long long>(kRecords), kCursors, bare_ms, screen_ms, screen_ms / bare_ms,
              idle_notifies);
  return 0;
}
