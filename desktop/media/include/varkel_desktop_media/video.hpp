#pragma once
// The one video playing in the window: two ffmpeg decodings (pictures and sound) paced on
// the user-interface thread against the samples the sound output has pulled, or against the
// wall clock when there is no sound. The tick calls `advance`; the view reads `picture`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <varkel_base/clock.hpp>
#include <varkel_desktop_media/audio_output.hpp>
#include <varkel_desktop_media/decoders.hpp>

namespace varkel_desktop_media::video {

// The picture to show: rgb24 rows, and a number that changes with every new picture.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> rgb;
  std::uint64_t number = 0;
};

class Player {
 public:
  Player(Decoders& decoders, AudioOutputs& outputs, const varkel_base::clock::Clock& clock);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Stops the current video, then decodes `url` from `start_pos`; `keep_picture` stays on
  // screen until the first picture of this decoding.
  void start(std::uint64_t entity, const std::string& url, bool paused, std::optional<Picture> keep_picture,
             float duration, float start_pos);
  void play(std::uint64_t entity, const std::string& url, float duration);
  // Restarts at clamp(fraction, 0, 1) × duration, paused or muted as it was; nothing with an
  // unknown duration.
  void seek(float fraction);
  void stop();
  void toggle_pause();
  void toggle_mute();
  // The frame step of every tick: the last due picture shown, the end rule applied.
  void advance();

  [[nodiscard]] bool is_playing(std::uint64_t entity) const;
  [[nodiscard]] std::optional<std::uint64_t> active_entity() const;
  [[nodiscard]] float position() const;
  [[nodiscard]] bool is_paused() const;
  [[nodiscard]] bool is_muted() const;
  // Seconds; 0 or less when unknown, and without a video.
  [[nodiscard]] float duration() const;
  [[nodiscard]] const std::optional<Picture>& picture() const;

 private:
  struct Playback;
  void show(ffmpeg_run::Frame frame);

  Decoders& decoders_;
  AudioOutputs& outputs_;
  const varkel_base::clock::Clock& clock_;
  std::unique_ptr<Playback> playback_;
  std::uint64_t pictures_ = 0;
};

}  // namespace varkel_desktop_media::video
