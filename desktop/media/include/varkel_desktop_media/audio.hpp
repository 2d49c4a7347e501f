#pragma once
// The one audio file loaded for the audio cards: kept in a private file that ffmpeg decodes
// from any position, played on the default output, with its own clock of the position. Also
// the length of an audio file and the timer's beep.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_desktop_media/audio_output.hpp>
#include <varkel_desktop_media/decoders.hpp>

namespace varkel_desktop_media::audio {

struct PlaybackState {
  std::uint64_t entity = 0;
  float position = 0.0f;
  float duration = 0.0f;
  bool playing = false;
  friend bool operator==(const PlaybackState&, const PlaybackState&) = default;
};

// The beep of the timer's end.
inline constexpr int kBeepRate = 48'000;
inline constexpr double kBeepHz = 880.0;
inline constexpr double kBeepSeconds = 0.6;
inline constexpr float kBeepGain = 0.2f;

class Manager {
 public:
  // The file being played is kept in `cache_dir`, readable by its owner alone.
  Manager(Decoders& decoders, AudioOutputs& outputs, const varkel_base::clock::Clock& clock,
          std::filesystem::path cache_dir);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Replaces the loaded file and plays it from the start; a duration of 0 is measured.
  void play_new(std::uint64_t entity, std::span<const std::uint8_t> bytes, float duration);
  // Pauses or resumes; a file that has ended plays again from the start.
  void toggle();
  // Moves to clamp(fraction, 0, 1) × duration, playing or paused as it was.
  void seek(float fraction);
  // The loaded file's state, with the end rule applied; none before any file.
  [[nodiscard]] std::optional<PlaybackState> current();
  [[nodiscard]] bool is_loaded(std::uint64_t entity) const;
  [[nodiscard]] float position() const;
  // Plays the timer's beep on an output of its own; beeps may overlap.
  void beep();

 private:
  struct Run;
  struct Loaded;
  // The output of a new run, paused; none (and a warning) without a device.
  [[nodiscard]] std::unique_ptr<Run> open_output();
  void decode(Run& run, float from);
  void drop_finished_beeps();

  Decoders& decoders_;
  AudioOutputs& outputs_;
  const varkel_base::clock::Clock& clock_;
  std::filesystem::path file_;
  std::unique_ptr<Loaded> loaded_;
  std::vector<std::unique_ptr<AudioOutput>> beeps_;
};

// The length in seconds of an audio file: what its container says, else its samples counted;
// none for bytes that are not sound or are silent.
[[nodiscard]] std::optional<float> duration_of(std::span<const std::uint8_t> bytes);

// The beep's samples, mono floats at kBeepRate.
[[nodiscard]] std::vector<float> beep_samples();

}  // namespace varkel_desktop_media::audio
