// Two users' windows on one board of the local service, each with its own bridge and players
// that only note when they start: Anna shares an uploaded audio card and plays it; her state
// goes out through her board's outgoing queue, and each player starts 700 ms after its window
// learned of the start, with the file each fetched from the service.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <QGuiApplication>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_shell/media.hpp>
#include <varkel_shell/update.hpp>

namespace varkel_desktop_qt {
namespace {

namespace fs = std::filesystem;
using varkel_base::json::Json;
using varkel_shell::Message;
using varkel_shell::Tag;

constexpr std::uint64_t kCard = 4294967400;
constexpr int kFrameMs = 16;

// Audio players that start at once and note when, by the windows' shared clock.
struct StartedPlayers final : varkel_shell::Players {
  explicit StartedPlayers(const varkel_base::clock::Clock& clock) : clock(clock) {}
  void video_toggle_pause() override {}
  void video_toggle_mute() override {}
  void video_seek(float) override {}
  void video_advance() override {}
  void video_play(std::uint64_t, const std::string&, float) override {}
  bool video_is_playing(std::uint64_t) const override { return false; }
  bool video_is_paused() const override { return false; }
  float video_position() const override { return 0.0f; }
  std::optional<std::uint64_t> video_active_entity() const override { return std::nullopt; }
  void audio_play_new(std::uint64_t entity, const std::vector<std::uint8_t>& bytes, float duration) override {
    audio = varkel_shell::AudioState{entity, 0.0f, duration, true};
    started_ms = clock.now_ms();
    started_bytes = bytes.size();
  }
  void audio_toggle() override { audio->playing = !audio->playing; }
  void audio_seek(float) override {}
  bool audio_is_loaded(std::uint64_t entity) const override { return audio && audio->entity == entity; }
  std::optional<varkel_shell::AudioState> audio_current() override { return audio; }

  const varkel_base::clock::Clock& clock;
  std::optional<varkel_shell::AudioState> audio;
  std::optional<double> started_ms;
  std::size_t started_bytes = 0;
};

// One user's window: the board session, the calls to the service and the shell behind a bridge.
struct Window {
  Window(const varkel_client::testing::Service& service, const std::string& email, const std::string& password,
         const std::string& user, const fs::path& dir, const varkel_base::clock::Clock& clock)
      : session(varkel_client::platform::Paths{dir / "session.json", dir / "auth.token", dir / "pending",
                                               dir / "snapshots"},
                clock),
        calls(session.state()),
        players(clock) {
    auto client = varkel_client::BoardClient::create(service.url());
    EXPECT_TRUE(client.has_value());
    EXPECT_TRUE(varkel_client::testing::run(varkel_client::auth::login(*client, email, password)).has_value());
    session.set_auth(service.url(), *client->token());
    session.set_user(user, user);
    varkel_shell::App app;
    app.api_base = service.url();
    app.token = client->token();
    app.auth = varkel_shell::AuthState::SignedIn;
    bridge = std::make_unique<Bridge>(
        std::move(app),
        Core{[this, &clock](varkel_shell::App& state, Message message) {
               return varkel_shell::update(state, std::move(message),
                                           varkel_shell::UpdateContext{clock, session, varkel_shell::no_dialogs(), players});
             },
             [](const varkel_shell::App&) { return varkel_shell::Subscriptions{}; }},
        calls);
    bridge->set_on_changed([this, &clock](const varkel_shell::App& now) {
      if (now.pending_media && !scheduled_ms) scheduled_ms = clock.now_ms();
    });
  }
  // A frame of the board, then the tick that reads what it left.
  void frame() {
    session.step(320, 240, 1.0f);
    bridge->post(Message::make<Tag::Tick>());
  }

  SessionBoards session;
  ClientCalls calls;
  StartedPlayers players;
  std::unique_ptr<Bridge> bridge;
  // When this window first scheduled a start: the tick that took the click or the state.
  std::optional<double> scheduled_ms;
};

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

  // The card the uploaded file makes, as `varkel-session upload` prints it.
  Json uploaded_audio() {
    const auto tone = dir / "tone.wav";
    EXPECT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=3 " + tone.string()).c_str()), 0);
    const auto program = varkel_base::testing::build_path("session/varkel-session").string();
    const std::string command = "VARKEL_API=" + service.url() + " VARKEL_TOKEN_STORE=file VARKEL_SESSION_FILE=" +
                                (dir / "cli" / "session.json").string() + " VARKEL_PASSWORD=anna-dev-password " +
                                program + " login anna@example.test >/dev/null 2>&1 && VARKEL_API=" + service.url() +
                                " VARKEL_TOKEN_STORE=file VARKEL_SESSION_FILE=" + (dir / "cli" / "session.json").string() +
                                " " + program + " upload b-roadmap audio " + tone.string() + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      std::array<char, 4096> buffer{};
      while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
      EXPECT_EQ(::pclose(pipe), 0) << out;
    }
    return varkel_base::json::parse(out).value_or(Json::object());
  }

  varkel_client::testing::Service service;
  fs::path dir = fs::temp_directory_path() / ("varkel-media-sync-" + std::to_string(::getpid()));
  varkel_base::clock::ManualClock clock{1'000'000.0};
  Window anna{service, "anna@example.test", "anna-dev-password", "u-anna", dir / "a", clock};
  Window boris{service, "boris@example.test", "boris-dev-password", "u-boris", dir / "b", clock};
};

TEST_F(MediaSyncOnService, ASharedAudioStartsForEach700MsAfterItLearnedOfTheClick) {
  const Json card = uploaded_audio();
  ASSERT_TRUE(card.contains("object_key")) << card.dump();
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
  anna.session.boards().events().audio_events.emplace_back(
      "audio_play", Json{{"entity", kCard},
                         {"url", card.value("url", "")},
                         {"object_key", card.value("object_key", "")},
                         {"duration", card.value("duration", 0.0)}});
  ASSERT_TRUE(frames_until([&] { return anna.players.started_ms && boris.players.started_ms; }));

  // Each starts on its first frame 700 ms after it learned of the start: she at her click, he
  // at the frame that brought her state, which her own preview and his poll of the service
  // leave one to a few frames later.
  EXPECT_EQ(anna.scheduled_ms, click_ms);
  ASSERT_TRUE(boris.scheduled_ms.has_value());
  for (const Window* window : {&anna, &boris}) {
    EXPECT_GE(*window->players.started_ms - *window->scheduled_ms, varkel_shell::kScheduledStartMs);
    EXPECT_LT(*window->players.started_ms - *window->scheduled_ms, varkel_shell::kScheduledStartMs + kFrameMs);
  }
  EXPECT_GE(*boris.players.started_ms, *anna.players.started_ms);
  // The file itself, fetched from the service by each.
  EXPECT_GT(anna.players.started_bytes, 100'000u);
  EXPECT_EQ(boris.players.started_bytes, anna.players.started_bytes);
}

}  // namespace
}  // namespace varkel_desktop_qt
