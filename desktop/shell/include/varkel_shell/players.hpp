#pragma once
// The media players as the update arms and the tick drive them. The application's are the
// ffmpeg-backed players of the Qt side; tests hand in fakes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varkel_shell {

// The loaded audio file's state, the end rule applied.
struct AudioState {
  std::uint64_t entity = 0;
  float position = 0.0f;
  float duration = 0.0f;
  bool playing = false;
  friend bool operator==(const AudioState&, const AudioState&) = default;
};

class Players {
 public:
  virtual ~Players() = default;
  // The video: pause and resume, mute, restart at a fraction of its duration, and the frame
  // step of every tick.
  virtual void video_toggle_pause() = 0;
  virtual void video_toggle_mute() = 0;
  virtual void video_seek(float fraction) = 0;
  virtual void video_advance() = 0;
  virtual void video_play(std::uint64_t entity, const std::string& url, float duration) = 0;
  // A video is open for the element, playing or paused.
  [[nodiscard]] virtual bool video_is_playing(std::uint64_t entity) const = 0;
  [[nodiscard]] virtual bool video_is_paused() const = 0;
  [[nodiscard]] virtual float video_position() const = 0;
  [[nodiscard]] virtual std::optional<std::uint64_t> video_active_entity() const = 0;

  // The one loaded audio file.
  virtual void audio_play_new(std::uint64_t entity, const std::vector<std::uint8_t>& bytes, float duration) = 0;
  virtual void audio_toggle() = 0;
  virtual void audio_seek(float fraction) = 0;
  [[nodiscard]] virtual bool audio_is_loaded(std::uint64_t entity) const = 0;
  [[nodiscard]] virtual std::optional<AudioState> audio_current() = 0;
  // The countdown's end tone, played without waiting for it.
  virtual void beep() = 0;
};

// No players: the shell alone, as the bridge's tests run it.
class NoPlayers final : public Players {
 public:
  void video_toggle_pause() override {}
  void video_toggle_mute() override {}
  void video_seek(float) override {}
  void video_advance() override {}
  void video_play(std::uint64_t, const std::string&, float) override {}
  [[nodiscard]] bool video_is_playing(std::uint64_t) const override { return false; }
  [[nodiscard]] bool video_is_paused() const override { return false; }
  [[nodiscard]] float video_position() const override { return 0.0f; }
  [[nodiscard]] std::optional<std::uint64_t> video_active_entity() const override { return std::nullopt; }
  void audio_play_new(std::uint64_t, const std::vector<std::uint8_t>&, float) override {}
  void audio_toggle() override {}
  void audio_seek(float) override {}
  [[nodiscard]] bool audio_is_loaded(std::uint64_t) const override { return false; }
  [[nodiscard]] std::optional<AudioState> audio_current() override { return std::nullopt; }
  void beep() override {}
};

[[nodiscard]] inline Players& no_players() {
  static NoPlayers none;
  return none;
}

}  // namespace varkel_shell
