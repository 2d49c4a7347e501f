// The home screen over 2,000 boards in a 1280 x 720 window on the X server (run under Xvfb), its
// messages run through the update function and the state as the program runs them:
// - a board's context menu opened over the boards section in grid form, against a frame in
//   which nothing changed (median of 10 each): opening a menu makes no card again;
// - the boards section built first, then a search keeping a tenth of the boards until the
//   window has drawn it, and the notifications of 100 pointer moves over the cards.
//   desktop home_menu boards=2000 open_ms=<t> frame_ms=<t> ratio=<open_ms/frame_ms>
//   desktop home_search boards=2000 first_ms=<t> search_ms=<t> hover_notifies=<n> ratio=<search_ms/first_ms>
#include <cstdio>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "bench_timing.hpp"
#include "bench_window.hpp"

#include <varkel_base/clock.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kBoards = 2000;
constexpr int kSamples = 10;
constexpr int kHovers = 100;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Every tenth board's title holds "alpha".
varkel_shell::HomeBoards boards() {
  varkel_shell::HomeBoards out;
  for (int i = 0; i < kBoards; ++i) {
    const auto id = std::to_string(i);
    out.push_back(varkel_shell::HomeBoard{"b" + id, (i % 10 == 0 ? "Alpha " : "Board ") + id,
                                          "2024-01-01T00:00:" + std::to_string(i % 60), "p1", std::nullopt, i % 3 == 0});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::use_compiled_in_fonts();

  varkel_desktop_bench::SwapWindow shown;
  if (!shown.show(kWidth, kHeight)) {
    std::fprintf(stderr, "desktop_bench_home: the window never showed\n");
    return 1;
  }
  const auto swapped_after = [&](int before) { return shown.swapped_after(before); };

  varkel_base::clock::SteadyClock clock;
  varkel_shell::NoBoards session;
  varkel_shell::App app;
  app.sign_in.auth = varkel_shell::AuthState::SignedIn;
  app.home.projects = varkel_shell::HomeProjects{{"p1", "Studio", "2024", false}};
  app.window.size = varkel_shell::Size{kWidth, kHeight};
  varkel_desktop_qt::ShellState state;
  const auto run = [&](Message message) {
    (void)varkel_shell::drive(app, std::move(message), varkel_shell::UpdateContext{clock}, session);
    state.refresh(app);
  };
  (void)varkel_shell::drive(app, Message::make<Tag::HomeNav>(varkel_shell::Option{"boards"}),
                             varkel_shell::UpdateContext{clock}, session);
  state.refresh(app);

  varkel_desktop_bench::Views views;
  if (views.show(shown, "HomeScreen.qml", state, "desktop_bench_home") == nullptr) return 1;
  if (!swapped_after(shown.swaps())) return 1;

  // The boards arrive: the section's 2,000 cards made and drawn.
  int before = shown.swaps();
  auto start = Clock::now();
  run(Message::make<Tag::BoardList>(boards()));
  if (!swapped_after(before)) return 1;
  const double first_ms = ms_between(start, Clock::now());

  // A menu opened and closed, against a frame asked for with nothing changed.
  std::vector<double> open;
  std::vector<double> frame;
  for (int i = 0; i < kSamples; ++i) {
    before = shown.swaps();
    start = Clock::now();
    shown.window.update();
    if (!swapped_after(before)) return 1;
    frame.push_back(ms_between(start, Clock::now()));

    app.window.pointer = {900.0F, 300.0F};
    before = shown.swaps();
    start = Clock::now();
    run(Message::make<Tag::BoardMenu>(varkel_shell::ProjOpt{"b" + std::to_string(i), "Board"}));
    if (!swapped_after(before)) return 1;
    open.push_back(ms_between(start, Clock::now()));
    run(Message::make<Tag::BoardMenuClose>());
    if (!swapped_after(shown.swaps())) return 1;
  }

  // The pointer over the cards: each move runs through the update function, as the program's
  // event filter sends it.
  const auto notified = state.notifications();
  for (int i = 0; i < kHovers; ++i) {
    const QPointF at(300.0 + 8.0 * i, 300.0 + 2.0 * (i % 50));
    run(Message::make<Tag::PointerMoved>(varkel_shell::Vec2{static_cast<float>(at.x()), static_cast<float>(at.y())}));
    shown.move_pointer(at);
  }
  const auto hover_notifies = state.notifications() - notified;

  before = shown.swaps();
  start = Clock::now();
  run(Message::make<Tag::HomeSearch>(varkel_shell::Text{"alpha"}));
  if (!swapped_after(before)) return 1;
  const double search_ms = ms_between(start, Clock::now());
  if (state.section_boards()->rowCount() != kBoards / 10) {
    std::fprintf(stderr, "desktop_bench_home: the search kept %d boards\n", state.section_boards()->rowCount());
    return 1;
  }

  const double open_ms = median(open);
  const double frame_ms = median(frame);
  std::printf("desktop home_menu boards=%d open_ms=%.2f frame_ms=%.2f ratio=%.3f\n", kBoards, open_ms, frame_ms,
              open_ms / frame_ms);
  std::printf("desktop home_search boards=%d first_ms=%.2f search_ms=%.2f hover_notifies=%zu ratio=%.3f\n", kBoards,
              first_ms, search_ms, hover_notifies, search_ms / first_ms);
  return 0;
}
