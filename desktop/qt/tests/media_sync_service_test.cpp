// Two users' windows on one board of the local service, each with its own bridge and players
// that only note when they start: Anna shares an uploaded audio card and plays it; her state
// goes out through her board's outgoing queue, and each player starts 700 ms after its window
// learned of the start, with the file each fetched from the service.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <QGuiApplication>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_shell/media.hpp>

#include "media_windows.hpp"

namespace varkel_desktop_qt {
namespace {

namespace fs = std::filesystem;
using varkel_base::json::Json;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr std::uint64_t kCard = 4294967400;
constexpr int kFrameMs = 16;

using media_windows::Window;

class MediaSyncOnService : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "media_sync_service_test";
      static char* argv[] = {name, nullptr};
      static QGuiApplication application(argc, argv);
    }
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Both windows' frames, the clock 16 ms on and the event loop run for as long each time,
  // until the condition holds; false after a minute.
  template <class Condition>
  bool frames_until(Condition done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameMs);
      clock.advance(kFrameMs);
      anna.frame();
      boris.frame();
      while (std::chrono::steady_clock::now() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (done()) return true;
    }
    return false;
  }

  varkel_client::testing::Service service;
  fs::path dir = fs::temp_directory_path() / ("varkel-media-sync-" + std::to_string(::getpid()));
  varkel_base::clock::ManualClock clock{1'000'000.0};
  Window anna{service, "anna@example.test", "anna-dev-password", "u-anna", dir / "a", clock};
  Window boris{service, "boris@example.test", "boris-dev-password", "u-boris", dir / "b", clock};
};

TEST_F(MediaSyncOnService, ASharedAudioStartsForBoth700MsAfterTheClick) {
  const Json card = media_windows::upload_audio(service, dir);
  ASSERT_TRUE(card.contains("object_key")) << card.dump();
  ASSERT_TRUE(anna.signed_in && boris.signed_in);
  for (Window* window : {&anna, &boris}) {
    window->bridge->post(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{"b-roadmap", "Roadmap"}));
  }
  // States reach only those connected: both wait until each sees the other.
  ASSERT_TRUE(frames_until([&] {
    return anna.session.active_built() && boris.session.active_built() && anna.session.online_users().size() == 2 &&
           boris.session.online_users().size() == 2;
  }));

  anna.bridge->post(Message::make<Tag::MediaBroadcastToggle>(varkel_shell::SyncedId{kCard}));
  ASSERT_TRUE(frames_until([&] { return anna.session.is_media_broadcast(kCard); }));
  // Her click on the card's play button, as the board leaves it for the next frame's tick.
  const double click_ms = clock.now_ms() + kFrameMs;
  anna.click_audio(kCard, card);
  ASSERT_TRUE(frames_until([&] { return anna.players.started_ms && boris.players.started_ms; }));

  // Each starts no sooner than 700 ms after her click's tick: she counts them from it, he from
  // when her state was sent, so a state that took a few frames to reach him costs him nothing.
  // How many frames later each one's tick comes is the loaded machine's business (the benchmark
  // measures the gap), so only the order is held.
  ASSERT_TRUE(anna.scheduled_ms.has_value());
  EXPECT_GE(*anna.scheduled_ms, click_ms);
  ASSERT_TRUE(boris.scheduled_ms.has_value());
  EXPECT_GE(*boris.scheduled_ms, *anna.scheduled_ms);
  for (const Window* window : {&anna, &boris}) {
    EXPECT_GE(*window->players.started_ms - *anna.scheduled_ms, varkel_shell::kScheduledStartMs);
  }
  EXPECT_GE(*boris.players.started_ms, *anna.players.started_ms);
  // The file itself, fetched from the service by each.
  EXPECT_GT(anna.players.started_bytes, 100'000u);
  EXPECT_EQ(boris.players.started_bytes, anna.players.started_bytes);
}

}  // namespace
}  // namespace varkel_desktop_qt
