/*
 * Runs each decoding on a detached thread of its own, which keeps its job and channel alive until
 * the decoding returns.
 */
#include <varkel_desktop_media/decoders.hpp>

#include <pthread.h>

#include <thread>

namespace varkel_desktop_media {
namespace {

template <class Body>
void detached(const char* name, Body body) {
  // The name must be a literal, as the thread reads it later, and Linux allows 15 characters.
  std::thread thread([name, body = std::move(body)]() mutable {
    ::pthread_setname_np(::pthread_self(), name);
    body();
  });
  thread.detach();
}

}  // namespace

void FfmpegDecoders::start_video(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::FrameChannel> frames) {
  detached("video-decode", [job = std::move(job), frames = std::move(frames)] { ffmpeg_run::decode_video(job, *frames); });
}

void FfmpegDecoders::start_audio(ffmpeg_run::Job job, std::shared_ptr<ffmpeg_run::SampleChannel> samples) {
  detached("video-audio",
           [job = std::move(job), samples = std::move(samples)] { ffmpeg_run::decode_audio(job, *samples); });
}

}  // namespace varkel_desktop_media
