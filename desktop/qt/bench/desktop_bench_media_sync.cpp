// Two users' windows on one board of the local service (offscreen, players that only note when
// they start), each drawing its board and ticking every 16 ms: Anna shares an audio card and
// plays it, twenty times, a new card each time. The gap between her start and Boris's (median of
// 20), against the median interval between ticks while that goes on.
//   desktop media_sync clients=2 skew_ms=<t> tick_ms=<t> ratio=<skew_ms/tick_ms>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QGuiApplication>

#include "../tests/media_windows.hpp"
#include "bench_timing.hpp"

#include <varkel_desktop_qt/platform.hpp>

namespace {

using varkel_desktop_bench::Clock;
using varkel_desktop_bench::median;
using varkel_desktop_bench::ms_between;
using varkel_desktop_qt::media_windows::Window;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr int kRounds = 20;
constexpr std::uint64_t kFirstCard = 4294967500;
constexpr auto kFrame = std::chrono::milliseconds(16);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("varkel-bench-media-sync-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  varkel_client::testing::Service service;
  varkel_desktop_qt::WallClock clock;
  Window anna(service, "anna@example.test", "anna-dev-password", "u-anna", dir / "a", clock);
  Window boris(service, "boris@example.test", "boris-dev-password", "u-boris", dir / "b", clock);
  const auto card = varkel_desktop_qt::media_windows::upload_audio(service, dir);
  if (!anna.signed_in || !boris.signed_in || !card.contains("object_key")) {
    std::fprintf(stderr, "desktop_bench_media_sync: no sign-in or upload\n");
    return 1;
  }

  std::vector<double> ticks;
  auto last_tick = Clock::now();
  // Both windows' frames every 16 ms until the condition holds; false after a minute.
  const auto frames_until = [&](auto done, bool timed) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < end) {
      const auto next = Clock::now() + kFrame;
      const auto now = Clock::now();
      if (timed) ticks.push_back(ms_between(last_tick, now));
      last_tick = now;
      anna.frame();
      boris.frame();
      while (Clock::now() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (done()) return true;
    }
    return false;
  };

  for (Window* window : {&anna, &boris}) {
    window->bridge->post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{"b-roadmap", "Roadmap"}));
  }
  if (!frames_until([&] {
        return anna.session.active_built() && boris.session.active_built() &&
               anna.session.online_users().size() == 2 && boris.session.online_users().size() == 2;
      }, false)) {
    std::fprintf(stderr, "desktop_bench_media_sync: the two users never met on the board\n");
    return 1;
  }

  std::vector<double> skews;
  for (int round = 0; round < kRounds; ++round) {
    const std::uint64_t entity = kFirstCard + static_cast<std::uint64_t>(round);
    anna.bridge->post(Message::make<Tag::MediaBroadcastToggle>(varkel_shell::SyncedId{entity}));
    if (!frames_until([&] { return anna.session.is_media_broadcast(entity); }, false)) return 1;
    anna.click_audio(entity, card);
    const auto started = [](const Window& window, std::uint64_t id) {
      return window.players.audio && window.players.audio->entity == id;
    };
    if (!frames_until([&] { return started(anna, entity) && started(boris, entity); }, true)) {
      std::fprintf(stderr, "desktop_bench_media_sync: round %d never started for both\n", round);
      return 1;
    }
    skews.push_back(std::abs(*boris.players.started_ms - *anna.players.started_ms));
  }
  const double skew_ms = median(skews);
  const double tick_ms = median(ticks);
  std::printf("desktop media_sync clients=2 skew_ms=%.3f tick_ms=%.3f ratio=%.3f\n", skew_ms, tick_ms,
              skew_ms / tick_ms);
  fs::remove_all(dir);
  return 0;
}
