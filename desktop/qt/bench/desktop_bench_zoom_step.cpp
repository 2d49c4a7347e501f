// The zoom button on a board of 10,000 records in a 1280 x 720 window on the X server (run
// under Xvfb): from ZoomIn posted to the bridge to the swap that shows the zoomed frame,
// against the board's frame drawn and read back alone; each the median of 30 (a ZoomOut,
// untimed, before each ZoomIn).
//   desktop zoom_step entities=10000 shown_ms=<t> board_ms=<t> ratio=<shown_ms/board_ms>
#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "bench_board.hpp"
#include "bench_timing.hpp"

#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_shell/subscriptions.hpp>
#include <varkel_shell/update.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_bench::spin_until;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kSamples = 30;
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

class NoCalls final : public varkel_desktop_qt::Calls {
 public:
  void run(varkel_shell::Operation, std::function<void(Message)>) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);

  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(std::nullopt, clock);
  if (!varkel_desktop_bench::store_bench_board(session, "desktop_bench_zoom_step")) return 1;
  session.set_active(varkel_desktop_bench::kBoard);

  QQuickWindow window;
  window.resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
  auto* surface = new varkel_desktop_qt::BoardSurface(window.contentItem());
  surface->setSize(QSizeF(kWidth, kHeight));
  surface->set_board(&session);
  std::atomic<int> swaps{0};
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swaps] { ++swaps; }, Qt::DirectConnection);

  // The bridge as the program runs it: every handled run of messages asks the board for a frame.
  NoCalls calls;
  varkel_desktop_qt::Bridge bridge(
      varkel_shell::App{},
      varkel_desktop_qt::Core{[&](varkel_shell::App& state, Message message) {
                                return varkel_shell::update(state, std::move(message),
                                                            varkel_shell::UpdateContext{clock});
                              },
                              [&](const varkel_shell::App& state) {
                                return varkel_shell::subscriptions(
                                    state, varkel_shell::TickInputs{clock.now_ms(), session.activity()});
                              }, &session},
      calls);
  bridge.set_window(&window);
  bridge.set_on_changed([surface](const varkel_shell::App&) { surface->request_frame(); });
  window.show();
  bridge.start(varkel_shell::Task::none());

  const auto published = [&] { return session.frame() ? session.frame()->number : 0; };
  if (!spin_until([&] { return window.isExposed(); }) || !spin_until([&] {
        surface->request_frame();
        return published() > 0;
      })) {
    std::fprintf(stderr, "desktop_bench_zoom_step: the board was never drawn\n");
    return 1;
  }
  // From the message to the first swap after the frame it caused was published.
  const auto shown_after = [&](Message message) -> std::optional<double> {
    const auto before = published();
    const auto start = Clock::now();
    bridge.post(std::move(message));
    std::optional<int> swaps_before_publish;
    const bool shown = spin_until([&] {
      if (!swaps_before_publish && published() > before) swaps_before_publish = swaps.load();
      return swaps_before_publish && swaps.load() > *swaps_before_publish;
    });
    if (!shown) return std::nullopt;
    return ms_between(start, Clock::now());
  };

  const double scale = window.effectiveDevicePixelRatio();
  const auto width = static_cast<std::uint32_t>(kWidth * scale);
  const auto height = static_cast<std::uint32_t>(kHeight * scale);
  std::vector<double> board, shown;
  for (int i = 0; i < kSamples; ++i) {
    session.set_last_change_ms(clock.now_ms());
    const auto start = Clock::now();
    session.step(width, height, static_cast<float>(scale));
    // Until its pixels are back: the step itself does not wait for them.
    while (session.frame_awaited()) session.poll_frame();
    board.push_back(ms_between(start, Clock::now()));
  }
  for (int i = 0; i < kSamples; ++i) {
    const auto out = shown_after(Message::make<Tag::ZoomOut>());
    const auto in = shown_after(Message::make<Tag::ZoomIn>());
    if (!out || !in) {
      std::fprintf(stderr, "desktop_bench_zoom_step: a zoomed frame was not shown\n");
      return 1;
    }
    shown.push_back(*in);
  }
  const double board_ms = median(board);
  const double shown_ms = median(shown);
  std::printf("desktop zoom_step entities=%llu shown_ms=%.2f board_ms=%.2f ratio=%.2f\n",
              static_cast<unsigned long long>(varkel_desktop_bench::kRecords), shown_ms, board_ms, shown_ms / board_ms);
  return 0;
}
