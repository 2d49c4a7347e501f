#pragma once
// The media players as the update arms and the tick drive them. The application's are the
// ffmpeg-backed players of the Qt side; tests hand in fakes.
#include <cstdint>
#include <optional>

namespace varkel_shell {

class Players {
 public:
  virtual ~Players() = default;
  // The video: pause and resume, mute, restart at a fraction of its duration, and the frame
  // step of every tick.
  virtual void video_toggle_pause() = 0;
  virtual void video_toggle_mute() = 0;
  virtual void video_seek(float fraction) = 0;
  virtual void video_advance() = 0;
};

// No players: the shell alone, as the bridge's tests run it.
class NoPlayers final : public Players {
 public:
  void video_toggle_pause() override {}
  void video_toggle_mute() override {}
  void video_seek(float) override {}
  void video_advance() override {}
};

[[nodiscard]] inline Players& no_players() {
  static NoPlayers none;
  return none;
}

}  // namespace varkel_shell
