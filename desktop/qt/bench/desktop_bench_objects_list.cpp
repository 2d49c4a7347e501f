// The objects list opened over the board screen in a 1280 x 720 window on the X server (run
// under Xvfb): its button's MenuToggle run through the update function and the views' states
// until the swap that shows the list, with the element list of a board of 10,000 elements,
// against the same with the list of a board without elements (30 of each, alternating;
// medians). The board surface draws nothing in both: the difference is the list's. The run
// fails when the open list made more rows than a few screens of it.
//   desktop objects_list entities=10000 open_ms=<t> frame_ms=<t> ratio=<open_ms/frame_ms>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QQuickItem>

#include "bench_timing.hpp"
#include "bench_window.hpp"

#include <varkel_base/clock.hpp>
#include <varkel_desktop_qt/board_panels_state.hpp>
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

constexpr int kEntities = 10000;
constexpr int kSamples = 30;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The list is 360 high, about a dozen rows: more than a few screens of them were made for
// nothing.
constexpr int kMostRowsMade = 40;

// Shapes, texts, notes and lines as a board lists them, every tenth one named.
std::vector<varkel_shell::EntityEntry> entities() {
  static constexpr const char* kKinds[] = {"shape", "text", "sticker", "line"};
  std::vector<varkel_shell::EntityEntry> out;
  out.reserve(kEntities);
  for (int i = 0; i < kEntities; ++i) {
    out.push_back({kKinds[i % 4], i % 10 == 0 ? std::optional("Element " + std::to_string(i)) : std::nullopt,
                   (std::uint64_t{1} << 32) + static_cast<std::uint64_t>(i)});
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
    std::fprintf(stderr, "desktop_bench_objects_list: the window never showed\n");
    return 1;
  }

  varkel_base::clock::SteadyClock clock;
  varkel_shell::NoBoards session;
  varkel_shell::App app;
  app.tabs.open.push_back(varkel_shell::Tab{"bench", "Bench"});
  app.tabs.active = 1;
  app.screen.view.viewport = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
  varkel_desktop_qt::ShellState state;
  varkel_desktop_qt::BoardPanelsState panels;
  const auto refresh = [&] {
    state.refresh(app);
    panels.refresh(app, clock.now_ms());
  };
  const auto run = [&](Message message) {
    (void)varkel_shell::drive(app, std::move(message), varkel_shell::UpdateContext{clock}, session);
    refresh();
  };
  state.set_board_loaded(true);
  refresh();

  varkel_desktop_bench::Views views;
  auto* screen = views.show(shown, "BoardScreen.qml", state, "desktop_bench_objects_list");
  if (screen == nullptr) return 1;
  screen->setProperty("panelsState", QVariant::fromValue(&panels));
  if (!shown.swapped_after(shown.swaps())) return 1;

  const auto board = entities();
  const std::vector<varkel_shell::EntityEntry> empty;
  // The list opened over a board of these elements, to the swap that shows it; closed again
  // after. None when a frame never came.
  const auto open_list = [&](const std::vector<varkel_shell::EntityEntry>& listed) -> std::optional<double> {
    app.screen.entities = listed;
    refresh();
    const int before = shown.swaps();
    const auto start = Clock::now();
    run(Message::make<Tag::MenuToggle>(varkel_shell::Option{"entities"}));
    if (!shown.swapped_after(before)) return std::nullopt;
    const double spent = ms_between(start, Clock::now());
    run(Message::make<Tag::MenuToggle>(varkel_shell::Option{"entities"}));
    if (!shown.swapped_after(shown.swaps())) return std::nullopt;
    return spent;
  };

  std::vector<double> open;
  std::vector<double> frame;
  for (int i = 0; i < kSamples; ++i) {
    // The closed list keeps its rows for its next opening: the first opening over the empty
    // board drops the large board's, so that the timed one starts as an empty board's would.
    const auto dropped = open_list(empty);
    const auto bare = open_list(empty);
    const auto full = open_list(board);
    if (!dropped || !bare || !full) {
      std::fprintf(stderr, "desktop_bench_objects_list: an opened list was not shown\n");
      return 1;
    }
    frame.push_back(*bare);
    open.push_back(*full);
  }

  // Opened once more to count the rows the view made.
  app.screen.entities = board;
  run(Message::make<Tag::MenuToggle>(varkel_shell::Option{"entities"}));
  if (!shown.swapped_after(shown.swaps())) return 1;
  auto* rows = screen->findChild<QQuickItem*>(QStringLiteral("objectRows"));
  const auto* content = rows != nullptr ? rows->property("contentItem").value<QQuickItem*>() : nullptr;
  if (content == nullptr || rows->property("count").toInt() == 0) {
    std::fprintf(stderr, "desktop_bench_objects_list: the open list shows no rows\n");
    return 1;
  }
  if (const auto made = content->childItems().size(); made > kMostRowsMade) {
    std::fprintf(stderr, "desktop_bench_objects_list: the list made %lld rows\n", static_cast<long long>(made));
    return 1;
  }

  const double open_ms = median(open);
  const double frame_ms = median(frame);
  std::printf("desktop objects_list entities=%d open_ms=%.2f frame_ms=%.2f ratio=%.2f\n", kEntities, open_ms, frame_ms,
              open_ms / frame_ms);
  return 0;
}
