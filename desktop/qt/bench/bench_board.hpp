#pragma once
// The board benchmark's document in the window benchmarks: 10,000 shapes read from a snapshot
// file (VARKEL_SNAPSHOT, VARKEL_API unset) into the session's fetched store as the board
// "bench".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <varkel_base/json.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_session/board_fetch.hpp>

#include "bench_timing.hpp"

namespace varkel_desktop_bench {

inline constexpr std::uint64_t kRecords = 10000;
inline const std::string kBoard = "bench";

// The board benchmark's shapes on a 100 x 100 grid, as the service's snapshot lists them.
inline varkel_base::json::Json bench_snapshot() {
  using varkel_base::json::Json;
  constexpr std::uint64_t kFirstId = std::uint64_t{1} << 32;
  Json entities = Json::array();
  for (std::uint64_t i = 0; i < kRecords; ++i) {
    entities.push_back({{"id", kFirstId + i},
                        {"components",
                         {{{"type", "entity_type"}, {"entity_type", "shape"}},
                          {{"type", "transform"}, {"x", double(i % 100) * 150.0}, {"y", double(i / 100) * 100.0}},
                          {{"type", "bounds"}, {"size", {120.0, 80.0}}}}}});
  }
  return Json{{"entities", std::move(entities)}};
}

// The document fetched into the session's store; false (with the error printed under the
// program's name) when it could not be read.
inline bool store_bench_board(varkel_desktop_qt::SessionBoards& session, const char* program) {
  const auto file = std::filesystem::temp_directory_path() / (std::string(program) + "_" + std::to_string(getpid()) + ".json");
  std::ofstream(file) << bench_snapshot().dump();
  ::setenv("VARKEL_SNAPSHOT", file.c_str(), 1);
  ::unsetenv("VARKEL_API");
  boost::asio::thread_pool pool(1);
  auto record = boost::asio::co_spawn(pool, varkel_session::board_fetch::fetch_state(session.state(), kBoard),
                                      boost::asio::use_future)
                    .get();
  std::filesystem::remove(file);
  if (!record) {
    std::fprintf(stderr, "%s: %s\n", program, varkel_base::message(record.error()).c_str());
    return false;
  }
  session.state().store_fetched(kBoard, std::move(*record));
  return true;
}

// The bench board stored, made active and stepped until built: its host, or none (printed
// under the program's name) when it could not be read or was never built.
inline varkel_editor::host::RenderHost* build_bench_board(varkel_desktop_qt::SessionBoards& session, const char* program) {
  if (!store_bench_board(session, program)) return nullptr;
  session.set_active(kBoard);
  if (!spin_until([&] {
        session.step(1280, 720, 1.0f);
        return session.active_built();
      })) {
    std::fprintf(stderr, "%s: the board was never built\n", program);
    return nullptr;
  }
  return session.boards().find(kBoard)->host.get();
}

}  // namespace varkel_desktop_bench
