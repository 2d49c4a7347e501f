/*
 * Plays one video at a time, with one ffmpeg process for the pictures and another for the sound.
 * advance() must be called again and again: it takes the frames that are due and shows them. Time
 * comes from the samples the output has pulled while there is sound, and otherwise from the wall
 * clock. start() builds a new Playback, also for a seek, and dropping it ends both processes.
 */
#include <varkel_desktop_media/video.hpp>

#include <algorithm>

#include <varkel_base/log.hpp>
#include <varkel_desktop_media/pcm_source.hpp>

namespace varkel_desktop_media::video {
namespace {

// The sound clock: interleaved stereo samples per second.
constexpr double kSamplesPerSecond = 88'200.0;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = varkel_base::log::logger("varkel_desktop_media::video");
  return logger;
}

// picture() returns a reference, so it needs an empty value that lasts.
const std::optional<Picture> kNoPicture;

}  // namespace

// start() must set stopper and frames before a Playback can be destroyed, as the destructor uses
// both unchecked.
struct Player::Playback {
  std::uint64_t entity = 0;
  std::string url;
  std::shared_ptr<ffmpeg_run::FrameChannel> frames;
  std::shared_ptr<ffmpeg_run::Stopper> stopper;
  std::shared_ptr<PcmCounters> counters = std::make_shared<PcmCounters>();
  std::unique_ptr<AudioOutput> output;
  std::optional<Picture> picture;
  // A frame taken from the channel before its time; it waits here for a later advance().
  std::optional<ffmpeg_run::Frame> pending;
  // The clock time at which elapsed was 0. Used only without sound; a pause clears it, and it is
  // then worked out again from elapsed.
  std::optional<double> clock_start_ms;
  std::uint64_t frames_shown = 0;
  float duration = 0.0f;
  float start_pos = 0.0f;
  // Seconds since start_pos, so the position in the video is the sum of the two.
  float elapsed = 0.0f;
  bool paused = false;
  bool muted = false;
  // Set when the first picture is shown, which is also when the sound may begin.
  bool started = false;
  bool ended = false;

  ~Playback() {
    // Both processes go at once; the workers find their receivers gone.
    stopper->stop();
    frames->close_receiver();
    output.reset();
  }
};

Player::Player(Decoders& decoders, AudioOutputs& outputs, const varkel_base::clock::Clock& clock)
    : decoders_(decoders), outputs_(outputs), clock_(clock) {}

Player::~Player() = default;

void Player::start(std::uint64_t entity, const std::string& url, bool paused, std::optional<Picture> keep_picture,
                   float duration, float start_pos) {
  // Destroys the current playback, so url must not refer into it, and the picture to keep comes by
  // value. That picture stays in view until the first new frame.
  stop();
  auto job = ffmpeg_run::network_job(url, start_pos);
  if (!job) {
    log()->warn("video: refused address: {}", url);
    return;
  }
  auto playback = std::make_unique<Playback>();
  playback->entity = entity;
  playback->url = url;
  playback->frames = std::make_shared<ffmpeg_run::FrameChannel>(ffmpeg_run::kFrameChannelFrames);
  playback->stopper = job->stopper;
  playback->picture = std::move(keep_picture);
  playback->duration = duration;
  playback->start_pos = start_pos;
  playback->paused = paused;
  auto samples = std::make_shared<ffmpeg_run::SampleChannel>(ffmpeg_run::kSampleChannelSamples);
  auto output = outputs_.open(std::make_unique<PcmSource>(samples, playback->counters),
                              PcmFormat{ffmpeg_run::kSampleRate, ffmpeg_run::kChannels});
  if (output) {
    // Created paused: the sound starts with the first picture.
    playback->output = std::move(*output);
    // The job is copied here and moved below; both copies share one stopper, so a single stop()
    // kills both processes.
    decoders_.start_audio(*job, std::move(samples));
  } else {
    log()->warn("video: no audio device: {}", message(output.error()));
    // Without an output the pictures follow the wall clock.
    playback->counters->alive = false;
  }
  decoders_.start_video(std::move(*job), playback->frames);
  playback_ = std::move(playback);
}

void Player::play(std::uint64_t entity, const std::string& url, float duration) {
  start(entity, url, false, std::nullopt, duration, 0.0f);
}

void Player::seek(float fraction) {
  if (!playback_ || !(playback_->duration > 0.0f)) return;
  const float target = std::max(std::clamp(fraction, 0.0f, 1.0f) * playback_->duration, 0.0f);
  const bool muted = playback_->muted;
  const auto entity = playback_->entity;
  // A copy, since start() drops the playback that holds the original.
  const auto url = playback_->url;
  start(entity, url, playback_->paused, playback_->picture, playback_->duration, target);
  // A new playback starts unmuted, so the mute is set again; there is none if start() refused the
  // address.
  if (muted && playback_) toggle_mute();
}

void Player::stop() { playback_.reset(); }

void Player::toggle_pause() {
  if (!playback_) return;
  auto& p = *playback_;
  p.paused = !p.paused;
  if (p.paused) {
    if (p.output) p.output->pause();
    // Time spent paused must not count, so advance() sets a new start on resuming.
    p.clock_start_ms.reset();
  } else if (p.output && p.started) {
    // Before the first picture the sound stays silent; advance() starts it together with that
    // picture.
    p.output->play();
  }
}

void Player::toggle_mute() {
  if (!playback_) return;
  playback_->muted = !playback_->muted;
  if (playback_->output) playback_->output->set_volume(playback_->muted ? 0.0f : 1.0f);
}

void Player::show(ffmpeg_run::Frame frame) {
  auto& p = *playback_;
  ++p.frames_shown;
  // pictures_ belongs to the player, so the numbers go on rising from one playback to the next.
  p.picture = Picture{frame.width, frame.height, std::move(frame.rgb), ++pictures_};
}

void Player::advance() {
  if (!playback_) return;
  auto& p = *playback_;
  if (p.paused) {
    // The first picture at a new position shows even while paused.
    if (p.started) return;
    ffmpeg_run::Frame frame;
    if (p.pending) {
      frame = std::move(*p.pending);
      p.pending.reset();
    } else if (p.frames->try_receive(frame) != Received::Item) {
      return;
    }
    p.started = true;
    show(std::move(frame));
    return;
  }
  // Turns false once the samples are drained, and the wall clock then carries on from elapsed.
  const bool sound = p.output && p.counters->alive.load();
  const double now = clock_.now_ms();
  double clock = 0.0;
  if (sound) {
    clock = static_cast<double>(p.counters->samples.load()) / kSamplesPerSecond;
  } else {
    // With 3.2 s elapsed and a clock at 10,000 ms the start is 6,800 ms, so the time goes on
    // without a jump.
    if (!p.clock_start_ms) p.clock_start_ms = now - static_cast<double>(p.elapsed) * 1000.0;
    clock = (now - *p.clock_start_ms) / 1000.0;
  }
  p.elapsed = static_cast<float>(clock);
  // Shows each frame that is due, so the last one stays: at 0.1 s and 25 fps, the frames of 0.04
  // and 0.08 may both pass in one call while 0.12 waits in pending.
  while (true) {
    if (!p.pending) {
      ffmpeg_run::Frame frame;
      const auto received = p.frames->try_receive(frame);
      if (received == Received::Empty) break;
      if (received == Received::Closed) {
        p.ended = true;
        break;
      }
      p.pending = std::move(frame);
    }
    // The first frame is shown whatever the clock says, as the sound only starts with it.
    if (p.started && clock < static_cast<double>(p.pending->timestamp)) break;
    auto frame = std::move(*p.pending);
    p.pending.reset();
    if (!p.started) {
      if (sound) {
        p.output->play();
      } else {
        // Sets the wall clock so that this frame's time is now, leaving out the wait for the
        // decoder.
        p.clock_start_ms = now - static_cast<double>(frame.timestamp) * 1000.0;
      }
      p.started = true;
    }
    show(std::move(frame));
  }
  if (p.ended && !p.pending) {
    if (!p.started) {
      // Nothing will ever be shown nor heard: the layer would stay for ever.
      log()->warn("video: no frames");
      stop();
      return;
    }
    // With a known duration the last picture stays until the clock reaches it. stop() destroys
    // what p refers to, so p must not be used afterwards.
    if (p.duration <= 0.0f || p.start_pos + p.elapsed >= p.duration) stop();
  }
}

bool Player::is_playing(std::uint64_t entity) const { return playback_ && playback_->entity == entity; }

std::optional<std::uint64_t> Player::active_entity() const {
  if (!playback_) return std::nullopt;
  return playback_->entity;
}

float Player::position() const {
  if (!playback_) return 0.0f;
  // An unknown duration makes both bounds 0, so the position is then 0.
  return std::clamp(playback_->start_pos + playback_->elapsed, 0.0f, std::max(playback_->duration, 0.0f));
}

bool Player::is_paused() const { return playback_ && playback_->paused; }
bool Player::is_muted() const { return playback_ && playback_->muted; }
float Player::duration() const { return playback_ ? playback_->duration : 0.0f; }
const std::optional<Picture>& Player::picture() const { return playback_ ? playback_->picture : kNoPicture; }

}  // namespace varkel_desktop_media::video
