// What opening and editing a board cost as varkel-session does them, against the local board
// service. Two lines:
//   session open_large entities=120000 open_ms=<t> small_ms=<t> ratio=<open_ms/small_ms>
//     `varkel-session open` of a board of 120,000 generated shapes, against one of 10,000;
//   session edit_history updates=2000 edit_ms=<t> fresh_ms=<t> ratio=<edit_ms/fresh_ms>
//     one acknowledged `varkel-session edit --move` on a board whose 2,000 shapes came in 2,000
//     commits, against a board of as many shapes made in one commit.
// Each time is the median of whole runs of the program, the two sides alternating.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_base/testing/timing.hpp>
#include <varkel_client/testing/service.hpp>

namespace {

using varkel_base::testing::median;

constexpr int kLarge = 120'000;
constexpr int kSmall = 10'000;
constexpr int kUpdates = 2'000;
constexpr int kPerCommit = 20'000;
constexpr int kOpenRuns = 3;
constexpr int kEditRuns = 5;

// Runs varkel-session with these arguments; its wall time in milliseconds, or a negative
// value when it failed (its output then shown).
double timed(const std::string& args) {
  const auto command = varkel_base::testing::build_path("session/varkel-session").string() + " " + args + " 2>&1 </dev/null";
  const auto started = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1.0;
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find("kept offline") != std::string::npos ||
      out.find("fetch failed") != std::string::npos) {
    std::fprintf(stderr, "varkel-session %s: %s\n", args.c_str(), out.c_str());
    return -1.0;
  }
  return ms;
}

// The medians of two commands' times, run in turn `runs` times; none when a run failed.
std::optional<std::pair<double, double>> alternating(const std::string& a, const std::string& b, int runs) {
  std::vector<double> a_ms;
  std::vector<double> b_ms;
  for (int i = 0; i < runs; ++i) {
    const double first = timed(a);
    const double second = timed(b);
    if (first < 0 || second < 0) return std::nullopt;
    a_ms.push_back(first);
    b_ms.push_back(second);
  }
  return std::pair{median(a_ms), median(b_ms)};
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  varkel_client::testing::Service service;
  const fs::path dir = fs::temp_directory_path() / ("varkel-open-bench-" + std::to_string(::getpid()));
  const varkel_base::testing::RemovedAtEnd removed(dir);
  fs::create_directories(dir);
  ::setenv("VARKEL_SESSION_FILE", (dir / "session.json").c_str(), 1);
  ::setenv("VARKEL_TOKEN_STORE", "file", 1);
  ::setenv("VARKEL_API", service.url().c_str(), 1);
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  if (timed("login anna@example.test") < 0) return 1;

  // Two boards of the same shapes: one made in a single commit, one in a commit per shape.
  const auto fresh = service.control("POST", "/_control/boards/b-roadmap/generate", {{"entities", kUpdates}, {"snapshot", true}});
  const auto fresh_id = fresh["first_id"].get<std::int64_t>();
  std::int64_t history_id = 0;
  for (int i = 0; i < kUpdates; ++i) {
    const auto made = service.control("POST", "/_control/boards/b-sketches/generate", {{"entities", 1}});
    if (i == 0) history_id = made["first_id"].get<std::int64_t>();
  }
  const auto edits = alternating("edit b-sketches --move " + std::to_string(history_id) + " 5 0",
                                 "edit b-roadmap --move " + std::to_string(fresh_id) + " 5 0", kEditRuns);
  if (!edits) return 1;
  const auto [edit, edit_fresh] = *edits;
  std::printf("session edit_history updates=%d edit_ms=%.0f fresh_ms=%.0f ratio=%.2f\n", kUpdates, edit, edit_fresh,
              edit_fresh > 0 ? edit / edit_fresh : 0.0);
  std::fflush(stdout);

  // The shapes of the edit boards stay: they are few beside these. Made in commits of a
  // size the service answers within the fixture's time limit.
  for (const auto& [board, entities] : {std::pair{"b-sketches", kLarge}, std::pair{"b-roadmap", kSmall}}) {
    for (int made = 0; made < entities; made += kPerCommit) {
      service.control("POST", std::string("/_control/boards/") + board + "/generate",
                      {{"entities", std::min(kPerCommit, entities - made)}});
    }
    service.control("POST", std::string("/_control/boards/") + board + "/snapshot");
  }
  const auto opens = alternating("open b-sketches", "open b-roadmap", kOpenRuns);
  if (!opens) return 1;
  const auto [open, open_small] = *opens;
  std::printf("session open_large entities=%d open_ms=%.0f small_ms=%.0f ratio=%.2f\n", kLarge, open, open_small,
              open_small > 0 ? open / open_small : 0.0);
  return 0;
}
