/*
 * Stands in for the audio device and for ffmpeg without any thread or process. Each fake keeps
 * what it was given, so a test can look at the jobs, play the decoder's part through the kept
 * channels and set the states that a device would report.
 */
#pragma once
// Outputs and decoders the tests drive by hand: frames and samples pushed into the channels
// the players made, the samples an output pulls counted as a real one would.
#include <memory>
#include <vector>

#include <QIODevice>

#include <varkel_desktop_media/audio_output.hpp>
#include <varkel_desktop_media/decoders.hpp>

namespace varkel_desktop_media::testing {

// Shared by the output and the list in FakeOutputs, so a test can still read it after the player
// has dropped the output; open is then false.
struct OutputState {
  bool open = true;
  bool playing = false;
  float volume = 1.0f;
  // Nothing here sets it: the test does, to mark the end of the sound.
  bool played_out = false;
  PcmFormat format;
  // Owned by the FakeOutput and null once that is destroyed.
  QIODevice* source = nullptr;
};

class FakeOutput final : public AudioOutput {
 public:
  FakeOutput(std::unique_ptr<QIODevice> source, std::shared_ptr<OutputState> state)
      : source_(std::move(source)), state_(std::move(state)) {
    state_->source = source_.get();
  }
  ~FakeOutput() override {
    state_->open = false;
    state_->source = nullptr;
  }
  void play() override { state_->playing = true; }
  void pause() override { state_->playing = false; }
  void set_volume(float volume) override { state_->volume = volume; }
  [[nodiscard]] bool played_out() const override { return state_->played_out; }

 private:
  std::unique_ptr<QIODevice> source_;
  std::shared_ptr<OutputState> state_;
};

class FakeOutputs final : public AudioOutputs {
 public:
  // Set to false, it makes the next open() fail as if there were no device.
  bool device = true;
  std::vector<std::shared_ptr<OutputState>> opened;

  std::expected<std::unique_ptr<AudioOutput>, OutputError> open(std::unique_ptr<QIODevice> source,
                                                                PcmFormat format) override {
    if (!device) return std::unexpected(OutputError{OutputError::Kind::NoDevice, {}});
    auto state = std::make_shared<OutputState>();
    state->format = format;
    opened.push_back(state);
    return std::make_unique<FakeOutput>(std::move(source), state);
  }
};

// Jobs and channels at the same index belong together. Keeping the channel here lets a test use it
// even after the player has let it go.
class FakeDecoders final : public Decoders {
 public:
  std::vector<ffmpeg_run::Job> video_jobs;
  std::vector<std::shared_ptr<ffmpeg_run::FrameChannel>> videos;
  std::vector<ffmpeg_run::Job> audio_jobs;
  std::vector<std::shared_ptr<ffmpeg_run::SampleChannel>> audios;

  void start_video(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::FrameChannel> frames) override {
    video_jobs.push_back(std::move(job));
    videos.push_back(std::move(frames));
  }
  void start_audio(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::SampleChannel> samples) override {
    audio_jobs.push_back(std::move(job));
    audios.push_back(std::move(samples));
  }
};

}  // namespace varkel_desktop_media::testing
