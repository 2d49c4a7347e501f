#pragma once
// Where decodings run: the players start them here, tests hand in a fake that feeds the
// channels by hand.
#include <memory>

#include <varkel_desktop_media/ffmpeg_run.hpp>

namespace varkel_desktop_media {

class Decoders {
 public:
  virtual ~Decoders() = default;
  virtual void start_video(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::FrameChannel> frames) = 0;
  virtual void start_audio(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::SampleChannel> samples) = 0;
};

// ffmpeg on the threads "video-decode" and "video-audio", never joined: each ends at its
// job's stop or when its receiver is gone.
class FfmpegDecoders final : public Decoders {
 public:
  void start_video(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::FrameChannel> frames) override;
  void start_audio(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::SampleChannel> samples) override;
};

}  // namespace varkel_desktop_media
