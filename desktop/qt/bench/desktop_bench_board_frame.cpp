// A board of 10,000 records shown in a 1280 x 720 window on the X server (run under Xvfb):
// the board's frame drawn and read back, the window's frame with an unchanged texture, and a
// changed board frame from its start to the swap that shows it, each the median of 30; and the
// window's swaps in one idle second of 16 ms frame requests (each steps the unchanged board).
//   desktop board_frame entities=10000 board_ms=<t> window_ms=<t> shown_ms=<t>
//     ratio=<shown_ms/(board_ms+window_ms)> idle_draws=<n>
// The document is read from a snapshot file (VARKEL_SNAPSHOT, VARKEL_API unset).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "bench_board.hpp"
#include "bench_timing.hpp"

#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::kBoard;
using varkel_desktop_bench::kRecords;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_bench::spin_until;

constexpr int kSamples = 30;
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);

  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(std::nullopt, clock);
  if (!varkel_desktop_bench::store_bench_board(session, "desktop_bench_board_frame")) return 1;
  session.set_active(kBoard);

  QQuickWindow window;
  window.resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
  auto* surface = new varkel_desktop_qt::BoardSurface(window.contentItem());
  surface->setSize(QSizeF(kWidth, kHeight));
  surface->set_board(&session);
  std::atomic<int> swaps{0};
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swaps] { ++swaps; }, Qt::DirectConnection);
  window.show();

  const auto published = [&] { return session.frame() ? session.frame()->number : 0; };
  // A frame of the window alone, as for any other change of the window; its swap.
  const auto window_frame = [&] {
    const int before = swaps.load();
    window.update();
    return spin_until([&] { return swaps.load() > before; });
  };
  // The board stepped as a change asks it to be: it draws, and the window shows the frame.
  const auto board_frame = [&] {
    const int before = swaps.load();
    surface->request_frame();
    return spin_until([&] { return swaps.load() > before; });
  };
  const auto settle = [&] {
    // Past the redraw window of the last change, the board draws no more.
    const auto quiet = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < quiet) {
      surface->request_frame();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
  };
  if (!spin_until([&] { return window.isExposed(); }) || !window_frame() ||
      !spin_until([&] {
        surface->request_frame();
        return published() > 0;
      })) {
    std::fprintf(stderr, "desktop_bench_board_frame: the board was never drawn\n");
    return 1;
  }
  const double scale = window.effectiveDevicePixelRatio();
  const auto width = static_cast<std::uint32_t>(kWidth * scale);
  const auto height = static_cast<std::uint32_t>(kHeight * scale);

  std::vector<double> board, shown, unchanged;
  for (int i = 0; i < kSamples; ++i) {
    session.set_last_change_ms(clock.now_ms());
    const auto start = Clock::now();
    session.step(width, height, static_cast<float>(scale));
    // Until its pixels are back: the step itself does not wait for them.
    while (session.frame_awaited()) session.poll_frame();
    board.push_back(ms_between(start, Clock::now()));
  }
  settle();
  for (int i = 0; i < kSamples; ++i) {
    const auto start = Clock::now();
    if (!window_frame()) return 1;
    unchanged.push_back(ms_between(start, Clock::now()));
  }
  for (int i = 0; i < kSamples; ++i) {
    const auto before = published();
    session.set_last_change_ms(clock.now_ms());
    const auto start = Clock::now();
    if (!board_frame() || published() == before) {
      std::fprintf(stderr, "desktop_bench_board_frame: a changed frame was not drawn\n");
      return 1;
    }
    shown.push_back(ms_between(start, Clock::now()));
  }
  settle();
  const int idle_from = swaps.load();
  const auto idle_until = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < idle_until) {
    const auto next = Clock::now() + std::chrono::milliseconds(16);
    surface->request_frame();
    while (Clock::now() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  const int idle_draws = swaps.load() - idle_from;

  const double board_ms = median(board);
  const double window_ms = median(unchanged);
  const double shown_ms = median(shown);
  std::printf("desktop board_frame entities=%llu board_ms=%.2f window_ms=%.2f shown_ms=%.2f ratio=%.2f idle_draws=%llu\n",
              static_cast<unsigned long long>(kRecords), board_ms, window_ms, shown_ms,
              shown_ms / (board_ms + window_ms), static_cast<unsigned long long>(idle_draws));
  return 0;
}
