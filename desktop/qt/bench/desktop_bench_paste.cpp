// A clipboard payload of 1,000 placed boxes pasted as the application pastes it (ClipboardPasted
// through update: the text read, offset to the pointer and spawned), against the host handed
// the same spawn requests ready-made, on the board benchmark's board of 10,000 records. Medians
// of alternating rounds. One line:
//   desktop paste elements=1000 paste_ms=<t> spawn_ms=<t> ratio=<paste_ms/spawn_ms>
#include <cstdio>
#include <vector>

#include <QGuiApplication>

#include <varkel_desktop_qt/platform.hpp>
#include <varkel_editor/tools/select/clipboard_payload.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

#include "bench_board.hpp"
#include "bench_timing.hpp"

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::kBoard;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;

constexpr std::size_t kPasted = 1000;
constexpr int kRounds = 9;

int fail(const char* what) {
  std::fprintf(stderr, "desktop_bench_paste: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // No window is drawn: the offscreen platform starts without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  varkel_desktop_qt::WallClock clock;
  varkel_desktop_qt::SessionBoards session(std::nullopt, clock);
  auto* built = varkel_desktop_bench::build_bench_board(session, "desktop_bench_paste");
  if (built == nullptr) return 1;
  auto& host = *built;

  // 1,000 placed boxes as a copy of this board writes them.
  varkel_editor::tools::select::ClipboardPayload copied;
  for (std::size_t i = 0; i < kPasted; ++i) {
    const double x = static_cast<double>(i % 40) * 150.0;
    const double y = static_cast<double>(i / 40) * 100.0;
    copied.components.push_back(
        {varkel_base::json::Json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
         varkel_base::json::Json{{"type", "bounds"}, {"min", {0.0, 0.0}}, {"max", {120.0, 80.0}}}});
    copied.source_entities.push_back((std::uint64_t{1} << 40) + i);
    copied.follower_leader_sources.emplace_back();
  }
  copied.source_board = kBoard;
  const auto text = std::optional(varkel_editor::tools::select::to_text(copied));
  const auto payload = varkel_editor::tools::select::read_clipboard_payload(*text);
  if (!payload || payload->components.size() != kPasted) return fail("the payload does not read back as 1,000 elements");

  varkel_shell::App app;
  app.tabs.open.push_back(varkel_shell::Tab{kBoard, "bench"});
  app.tabs.active = 1;
  std::vector<double> paste;
  std::vector<double> spawn;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    (void)varkel_shell::drive(app, varkel_shell::Message::make<varkel_shell::Tag::ClipboardPasted>(*text),
                               varkel_shell::UpdateContext{clock}, session);
    paste.push_back(ms_between(start, Clock::now()));

    varkel_core::tools::ToolResponse response;
    for (std::size_t i = 0; i < payload->components.size(); ++i) {
      varkel_core::tools::SpawnRequest request;
      request.temp_id = payload->source_entities[i];
      request.components = payload->components[i];
      request.select = true;
      response.spawn_requests.push_back(std::move(request));
    }
    start = Clock::now();
    host.handle_tool_response(std::move(response));
    spawn.push_back(ms_between(start, Clock::now()));
  }
  const double paste_ms = median(paste);
  const double spawn_ms = median(spawn);
  std::printf("desktop paste elements=%zu paste_ms=%.3f spawn_ms=%.3f ratio=%.3f\n", kPasted, paste_ms, spawn_ms,
              paste_ms / spawn_ms);
  return 0;
}
