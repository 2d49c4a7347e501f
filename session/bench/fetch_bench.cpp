// What the snapshot cache saves: a board of 10,000 elements fetched cold and then with its
// snapshot confirmed from the cache, each board request delayed 20 ms by the service, timed
// up to the document base. One line:
//   session fetch entities=10000 hit_ms=<t> cold_ms=<t> ratio=<hit_ms/cold_ms>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/board_fetch.hpp>

namespace {

constexpr int kEntities = 10000;
constexpr int kDelayMs = 20;

}  // namespace

int main() {
  namespace fs = std::filesystem;
  using varkel_client::testing::run;
  varkel_client::testing::Service service;
  auto client = varkel_client::BoardClient::create(service.url());
  if (!client || !run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password"))) return 1;
  service.control("POST", "/_control/boards/b-sketches/generate", {{"entities", kEntities}, {"snapshot", true}});
  for (const char* path : {"/boards/b-sketches", "/boards/b-sketches/snapshots/latest", "/boards/b-sketches/events"}) {
    service.control("POST", "/_control/delays", {{"path", path}, {"ms", kDelayMs}, {"times", 100}});
  }
  const fs::path dir = fs::temp_directory_path() / ("varkel-fetch-bench-" + std::to_string(::getpid()));
  varkel_session::board_state::BoardState state(
      varkel_client::platform::Paths{dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"});
  state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-anna"});
  const auto cold = run(varkel_session::board_fetch::fetch_state(state, "b-sketches"));
  const auto hit = run(varkel_session::board_fetch::fetch_state(state, "b-sketches"));
  fs::remove_all(dir);
  if (!cold || !hit || hit->path != varkel_session::fetched::FetchPath::Hit) return 1;
  const auto cold_ms = static_cast<double>(cold->snapshot_ms);
  const auto hit_ms = static_cast<double>(hit->snapshot_ms);
  std::printf("session fetch entities=%d hit_ms=%.0f cold_ms=%.0f ratio=%.2f\n", kEntities, hit_ms, cold_ms,
              cold_ms > 0 ? hit_ms / cold_ms : 0.0);
  return 0;
}
