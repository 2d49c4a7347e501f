// What making a fetched board live costs: a board of 10,000 elements loaded from its fetched
// record (world, realtime task, document replica and its replacement of the snapshot's
// content), against the board library's load of the same document from a file. One line:
//   session load entities=10000 ms=<t> render_load_ms=<t> ratio=<ms/render_load_ms>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <varkel_base/context.hpp>
#include <varkel_board/render.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>

namespace {

constexpr int kEntities = 10000;
constexpr int kRuns = 5;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  using varkel_client::testing::run;
  varkel_client::testing::Service service;
  auto client = varkel_client::BoardClient::create(service.url());
  if (!client || !run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password"))) return 1;
  service.control("POST", "/_control/boards/b-sketches/generate", {{"entities", kEntities}, {"snapshot", true}});
  // The document base then holds the whole document: the file the board library reads.
  service.control("POST", "/_control/boards/b-sketches/bump-generation");
  const fs::path dir = fs::temp_directory_path() / ("varkel-load-bench-" + std::to_string(::getpid()));
  const varkel_client::platform::Paths paths{dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"};
  varkel_session::board_state::BoardState state(paths);
  state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-anna"});

  std::vector<double> load_ms;
  std::vector<std::uint8_t> document;
  for (int i = 0; i <= kRuns; ++i) {
    auto record = run(varkel_session::board_fetch::fetch_state(state, "b-sketches"));
    if (!record || !record->canonical) return 1;
    document = record->canonical->base;
    const auto started = std::chrono::steady_clock::now();
    auto board = varkel_session::board_load::load_board(std::move(*record), {paths, "Bench"});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!board) {
      std::fprintf(stderr, "session load: %s\n", varkel_base::message(board.error()).c_str());
      return 1;
    }
    if (i > 0) load_ms.push_back(ms);  // the first warms the caches
  }

  varkel_board::render::RenderOptions options;
  options.document = dir / "board.bin";
  options.out = dir / "board.png";
  options.settle_ms = 0.0;
  std::ofstream(options.document, std::ios::binary)
      .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
  std::vector<double> render_load_ms;
  for (int i = 0; i <= kRuns; ++i) {
    const auto report = varkel_board::render::run(options);
    if (!report) {
      std::fprintf(stderr, "session load: %s\n", varkel_base::message(report.error()).c_str());
      return 1;
    }
    if (i > 0) render_load_ms.push_back(report->times.load_ms);  // the first brings the GPU up
  }
  fs::remove_all(dir);
  const double ms = median(load_ms);
  const double render_ms = median(render_load_ms);
  std::printf("session load entities=%d ms=%.0f render_load_ms=%.0f ratio=%.2f\n", kEntities, ms, render_ms,
              render_ms > 0 ? ms / render_ms : 0.0);
  return 0;
}
