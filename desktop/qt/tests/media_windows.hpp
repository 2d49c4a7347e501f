#pragma once
// A user's window for media shared between clients of the local service: the board session,
// the calls to the service and the shell behind a bridge, with audio players that only note
// when they start. The offscreen test and the media sync benchmark run two of them.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_shell/update.hpp>

namespace varkel_desktop_qt::media_windows {

// Audio players that start at once and note when, by the windows' clock.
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
  void beep() override {}

  const varkel_base::clock::Clock& clock;
  std::optional<varkel_shell::AudioState> audio;
  std::optional<double> started_ms;
  std::size_t started_bytes = 0;
};

struct Window {
  // Signed in with the password; `signed_in` says whether that worked.
  Window(const varkel_client::testing::Service& service, const std::string& email, const std::string& password,
         const std::string& user, const std::filesystem::path& dir, const varkel_base::clock::Clock& clock)
      : session(varkel_client::platform::Paths{dir / "session.json", dir / "auth.token", dir / "pending",
                                               dir / "snapshots"},
                clock),
        calls(session.state()),
        players(clock) {
    auto client = varkel_client::BoardClient::create(service.url());
    signed_in = client && varkel_client::testing::run(varkel_client::auth::login(*client, email, password)) &&
                client->token().has_value();
    varkel_shell::App app;
    if (signed_in) {
      session.set_auth(service.url(), *client->token());
      app.sign_in.token = client->token();
    }
    session.set_user(user, user);
    app.config.api_base = service.url();
    app.sign_in.auth = varkel_shell::AuthState::SignedIn;
    bridge = std::make_unique<Bridge>(
        std::move(app),
        Core{[this, &clock](varkel_shell::App& state, varkel_shell::Message message) {
               return varkel_shell::update(state, std::move(message),
                                           varkel_shell::UpdateContext{clock, players});
             },
             [](const varkel_shell::App&) { return varkel_shell::Subscriptions{}; }, &session},
        calls);
    bridge->set_on_changed([this, &clock](const varkel_shell::App& now) {
      if (now.media.pending && now.media.pending->start_ms != scheduled_start_ms) {
        scheduled_start_ms = now.media.pending->start_ms;
        scheduled_ms = clock.now_ms();
      }
    });
  }
  // A frame of the board, then the tick that reads what it left.
  void frame() {
    session.step(320, 240, 1.0f);
    bridge->post(varkel_shell::Message::make<varkel_shell::Tag::Tick>());
  }
  // Its click on an audio card's play button, as the board leaves it for the next tick.
  void click_audio(std::uint64_t entity, const varkel_base::json::Json& card) {
    session.boards().events().audio_events.emplace_back(
        "audio_play", varkel_base::json::Json{{"entity", entity},
                                              {"url", card.value("url", "")},
                                              {"object_key", card.value("object_key", "")},
                                              {"duration", card.value("duration", 0.0)}});
  }

  SessionBoards session;
  ClientCalls calls;
  StartedPlayers players;
  std::unique_ptr<Bridge> bridge;
  bool signed_in = false;
  // When this window last scheduled a start: the tick that took the click or the state.
  std::optional<double> scheduled_ms;
  double scheduled_start_ms = 0.0;
};

// The card a 3 s tone uploaded to "Roadmap" by Anna makes, as `varkel-session upload` prints
// it; an empty object when that failed.
inline varkel_base::json::Json upload_audio(const varkel_client::testing::Service& service,
                                            const std::filesystem::path& dir) {
  const auto tone = dir / "tone.wav";
  if (std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=3 " + tone.string()).c_str()) != 0) return {};
  const auto program = varkel_base::testing::build_path("session/varkel-session").string();
  const std::string env = "VARKEL_API=" + service.url() + " VARKEL_TOKEN_STORE=file VARKEL_SESSION_FILE=" +
                          (dir / "cli" / "session.json").string() + " ";
  const std::string command = env + "VARKEL_PASSWORD=anna-dev-password " + program +
                              " login anna@example.test >/dev/null 2>&1 && " + env + program +
                              " upload b-roadmap audio " + tone.string() + " 2>/dev/null";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  if (::pclose(pipe) != 0) return {};
  return varkel_base::json::parse(out).value_or(varkel_base::json::Json::object());
}

}  // namespace varkel_desktop_qt::media_windows
