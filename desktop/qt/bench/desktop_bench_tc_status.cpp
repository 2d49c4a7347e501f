// The selection toolbar over a selected task card in a 1280 x 720 window on the X server (run
// under Xvfb), with the project's 500 statuses loaded: the status popup opened by its message
// through the update function and the views' state until the swap that shows it, against a frame
// in which nothing changed (medians of 30 each, alternating; the popup is closed again between
// openings, and its first opening, which makes it, is one of the thirty).
//   desktop tc_status_popup statuses=500 open_ms=<t> frame_ms=<t> ratio=<open_ms/frame_ms>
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
#include <varkel_shell/task_cards.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kStatuses = 500;
constexpr int kSamples = 30;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const std::string kBoard = "b1";

// A board tab with one task card selected in the upper left of the board and the project's
// dictionaries already loaded for it, so the popup asks the service for nothing.
varkel_shell::App app_with_card() {
  varkel_shell::App app;
  app.sign_in.auth = varkel_shell::AuthState::SignedIn;
  app.window.size = varkel_shell::Size{kWidth, kHeight};
  app.tabs.open = {varkel_shell::Tab{std::nullopt, "Home"}, varkel_shell::Tab{kBoard, "Board"}};
  app.tabs.active = 1;
  app.screen.view.loaded = true;
  app.screen.view.viewport = varkel_shell::Size{kWidth, kHeight - 39};
  app.selection.current = varkel_shell::SelectionState{
      {varkel_shell::SelItem{4294967297, "task-card", {}, false, {{"status", "s7"}, {"color", "#4C6FFF"}}}},
      120.0F, 80.0F, 460.0F, 248.0F};
  ++app.selection.stamp;
  app.tc.dict_board = kBoard;
  app.tc.project_id = "p1";
  const auto& palette = varkel_shell::task_cards::kDictPalette;
  for (int i = 0; i < kStatuses; ++i)
    app.tc.statuses.push_back(varkel_shell::TcTag{"s" + std::to_string(i), "Status " + std::to_string(i),
                                                  std::string(palette[static_cast<std::size_t>(i) % palette.size()])});
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::use_compiled_in_fonts();

  varkel_desktop_bench::SwapWindow shown;
  if (!shown.show(kWidth, kHeight)) {
    std::fprintf(stderr, "desktop_bench_tc_status: the window never showed\n");
    return 1;
  }
  const auto swapped_after = [&](int before) { return shown.swapped_after(before); };

  varkel_base::clock::SteadyClock clock;
  varkel_shell::NoBoards session;
  varkel_shell::App app = app_with_card();
  varkel_desktop_qt::ShellState state;
  const auto run = [&](Message message) {
    (void)varkel_shell::drive(app, std::move(message), varkel_shell::UpdateContext{clock}, session);
    state.refresh(app);
  };
  // Any message brings the toolbar up to date with the selection.
  run(Message::make<Tag::SelMenuToggle>(varkel_shell::Option{"tc-status"}));
  run(Message::make<Tag::SelMenuToggle>(varkel_shell::Option{"tc-status"}));
  if (app.selection.bar.items.empty()) {
    std::fprintf(stderr, "desktop_bench_tc_status: no toolbar over the card\n");
    return 1;
  }

  varkel_desktop_bench::Views views;
  if (views.show(shown, "SelectionToolbar.qml", state, "desktop_bench_tc_status") == nullptr) return 1;
  if (!swapped_after(shown.swaps())) return 1;

  std::vector<double> open;
  std::vector<double> frame;
  for (int i = 0; i < kSamples; ++i) {
    int before = shown.swaps();
    auto start = Clock::now();
    shown.window.update();
    if (!swapped_after(before)) return 1;
    frame.push_back(ms_between(start, Clock::now()));

    before = shown.swaps();
    start = Clock::now();
    run(Message::make<Tag::SelMenuToggle>(varkel_shell::Option{"tc-status"}));
    if (!swapped_after(before)) return 1;
    open.push_back(ms_between(start, Clock::now()));
    if (state.task_cards().value(QStringLiteral("statuses")).toList().size() != kStatuses) {
      std::fprintf(stderr, "desktop_bench_tc_status: the popup does not hold the %d statuses\n", kStatuses);
      return 1;
    }
    run(Message::make<Tag::SelMenuToggle>(varkel_shell::Option{"tc-status"}));
    if (!swapped_after(shown.swaps())) return 1;
  }

  const double open_ms = median(open);
  const double frame_ms = median(frame);
  std::printf("desktop tc_status_popup statuses=%d open_ms=%.2f frame_ms=%.2f ratio=%.3f\n", kStatuses, open_ms,
              frame_ms, open_ms / frame_ms);
  return 0;
}
