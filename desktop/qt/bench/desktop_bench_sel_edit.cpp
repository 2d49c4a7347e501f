// A fill colour chosen in the selection toolbar for 1,000 selected shapes (SelFillColor through
// update, the session's selection edit, the host's plugin edit and its commit), against the
// host's selection edit called directly with the same elements and edit, on the board
// benchmark's board of 10,000 shapes. Medians of alternating turns, each a colour the
// shapes do not have yet, with a frame after each. One line:
//   desktop sel_edit entities=10000 selected=1000 edit_us=<t> host_us=<t> ratio=<edit_us/host_us>
#include <cstdio>
#include <vector>

#include <QGuiApplication>

#include <varkel_core/components/transform.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

#include "bench_board.hpp"
#include "bench_timing.hpp"

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::kBoard;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;

constexpr std::size_t kSelected = 1000;
constexpr int kRounds = 15;

int fail(const char* what) {
  std::fprintf(stderr, "desktop_bench_sel_edit: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // No window is drawn: the offscreen platform starts without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(std::nullopt, clock);
  auto* built = varkel_desktop_bench::build_bench_board(session, "desktop_bench_sel_edit");
  if (built == nullptr) return 1;
  auto& host = *built;

  std::vector<varkel_core::entity::EntityId> entities;
  std::vector<varkel_shell::SelItem> items;
  std::size_t total = 0;
  host.world.each<varkel_core::components::Transform>([&](varkel_core::entity::EntityId entity, const auto&) {
    const auto synced = host.world.synced_of(entity);
    if (!synced) return;
    ++total;
    if (entities.size() == kSelected) return;
    entities.push_back(entity);
    items.push_back({synced->value, "shape", {}, false, nullptr});
  });
  if (entities.size() != kSelected) return fail("the board has too few shapes");

  varkel_shell::App app;
  app.tabs.open.push_back(varkel_shell::Tab{kBoard, "bench"});
  app.tabs.active = 1;
  app.selection.current = varkel_shell::SelectionState{items, 0, 0, 1, 1};
  std::vector<double> edit;
  std::vector<double> direct;
  // Each round changes every shape twice, once each way, the way that goes first taking turns.
  for (int round = 0; round < kRounds; ++round) {
    const char* colours[] = {round % 2 == 0 ? "#FF5722" : "#2196F3", round % 2 == 0 ? "#4CAF50" : "#9C27B0"};
    for (int turn = 0; turn < 2; ++turn) {
      const char* colour = colours[turn];
      const auto start = Clock::now();
      if ((round + turn) % 2 == 0) {
        (void)varkel_shell::drive(app, varkel_shell::Message::make<varkel_shell::Tag::SelFillColor>(varkel_shell::Color{colour}),
                                   varkel_shell::UpdateContext{clock}, session);
        edit.push_back(ms_between(start, Clock::now()) * 1000.0);
      } else {
        (void)varkel_editor::host::selection_state::update_selection(host, "shape", entities,
                                                                        varkel_base::json::Json{{"fillColor", colour}});
        direct.push_back(ms_between(start, Clock::now()) * 1000.0);
      }
      session.step(1280, 720, 1.0f);
    }
  }
  const double edit_us = median(edit);
  const double host_us = median(direct);
  std::printf("desktop sel_edit entities=%zu selected=%zu edit_us=%.1f host_us=%.1f ratio=%.3f\n", total, kSelected,
              edit_us, host_us, edit_us / host_us);
  return 0;
}
