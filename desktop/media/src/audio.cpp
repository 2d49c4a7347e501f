/*
 * Keeps one audio clip loaded and plays it through ffmpeg, whose samples pass through a channel to
 * an output device. The position is not read from the device: it is base_pos plus the clock time
 * since started_at_ms. A new clip, a seek and a replay after the end each build a new Run, and
 * replacing the old one stops its decoder and output. current() has to be polled, since it is what
 * notices the end of the clip. Beeps play from memory on outputs of their own, beside the clip.
 */
#include <varkel_desktop_media/audio.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QBuffer>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_desktop_media/pcm_source.hpp>
#include <varkel_session/media_probe.hpp>
#include <varkel_utils/image/media_tool.hpp>

namespace varkel_desktop_media::audio {
namespace {

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = varkel_base::log::logger("varkel_desktop_media::audio");
  return logger;
}

// Counting samples needs one rate and one channel: the count is then the seconds × rate.
constexpr int kMeasureRate = 48'000;

// Written beside and renamed over, so that a decoding of the previous file keeps reading it.
std::optional<std::string> keep_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // The result of creating the directory is not tested: if it failed, the open below fails and
  // reports it.
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const auto part = file.string() + ".part";
  ::unlink(part.c_str());
  // O_EXCL refuses an existing name, which is why a leftover .part is unlinked first.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fmt::format("cannot write {}", part);
  std::size_t written = 0;
  // write may take fewer bytes than asked, so each turn goes on from the count so far; an error
  // ends the loop and the size check below reports it.
  while (written < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (written != bytes.size()) return fmt::format("cannot write {}", part);
  std::filesystem::rename(part, file, error);
  if (error) return fmt::format("cannot replace {}: {}", file.string(), error.message());
  return std::nullopt;
}

}  // namespace

// One decoding of the file from a position, and the output playing it.
struct Manager::Run {
  // Filled by the decoder's worker and emptied by the PcmSource inside output.
  std::shared_ptr<ffmpeg_run::SampleChannel> samples =
      std::make_shared<ffmpeg_run::SampleChannel>(ffmpeg_run::kSampleChannelSamples);
  std::shared_ptr<ffmpeg_run::Stopper> stopper = std::make_shared<ffmpeg_run::Stopper>();
  std::unique_ptr<AudioOutput> output;
  // The stopper kills ffmpeg first; dropping the output then destroys the PcmSource, which closes
  // the receiving end so that the worker's next send fails.
  ~Run() {
    stopper->stop();
    output.reset();
  }
};

// started_at_ms is set exactly while the clip plays; it is empty when paused and when ended.
struct Manager::Loaded {
  std::uint64_t entity = 0;
  // In seconds; 0 stands for unknown.
  float duration = 0.0f;
  // The position, in seconds, from which the time since started_at_ms counts.
  float base_pos = 0.0f;
  std::optional<double> started_at_ms;
  bool ended = false;
  std::unique_ptr<Run> run;
};

Manager::Manager(Decoders& decoders, AudioOutputs& outputs, const varkel_base::clock::Clock& clock,
                 std::filesystem::path cache_dir)
    : decoders_(decoders),
      outputs_(outputs),
      clock_(clock),
      file_(std::move(cache_dir) / fmt::format("audio-{}", ::getpid())) {}

Manager::~Manager() = default;

// Gives a run whose output is open but not yet playing, and with no decoder: the caller must call
// decode() and, if sound is wanted, play(). Null when no output opens.
std::unique_ptr<Manager::Run> Manager::open_output() {
  auto run = std::make_unique<Run>();
  auto output = outputs_.open(std::make_unique<PcmSource>(run->samples, std::make_shared<PcmCounters>()),
                              PcmFormat{ffmpeg_run::kSampleRate, ffmpeg_run::kChannels});
  if (!output) {
    log()->warn("audio: no output device: {}", message(output.error()));
    return nullptr;
  }
  run->output = std::move(*output);
  return run;
}

void Manager::decode(Run& run, float from) {
  auto job = ffmpeg_run::file_job(file_.string(), from);
  // The job shares the run's stopper, so destroying the run ends this decoding and no other.
  job.stopper = run.stopper;
  decoders_.start_audio(std::move(job), run.samples);
}

void Manager::play_new(std::uint64_t entity, std::span<const std::uint8_t> bytes, float duration) {
  const float length = duration > 0.0f ? duration : duration_of(bytes).value_or(0.0f);
  // The device first: without one, the file already loaded stays as it was.
  auto run = open_output();
  if (!run) return;
  // On failure the new run is dropped and the clip loaded before stays.
  if (const auto error = keep_file(file_, bytes)) {
    log()->warn("audio: decode: {}", *error);
    return;
  }
  decode(*run, 0.0f);
  run->output->play();
  // The assignment destroys the earlier Loaded, and with it the earlier decoding and its output.
  loaded_ = std::make_unique<Loaded>(Loaded{entity, length, 0.0f, clock_.now_ms(), false, std::move(run)});
}

// Three cases: after the end the samples are used up, so a new run starts from 0; a paused run
// resumes where it stood; a playing one pauses.
void Manager::toggle() {
  if (!loaded_) return;
  auto& l = *loaded_;
  if (l.ended) {
    auto run = open_output();
    if (!run) return;
    decode(*run, 0.0f);
    run->output->play();
    l.run = std::move(run);
    l.base_pos = 0.0f;
    l.ended = false;
    l.started_at_ms = clock_.now_ms();
  } else if (!l.started_at_ms) {
    l.run->output->play();
    l.started_at_ms = clock_.now_ms();
  } else {
    // Read before started_at_ms is reset, or the time played since the last start would be lost.
    l.base_pos = position();
    l.started_at_ms.reset();
    l.run->output->pause();
  }
}

// 0.25 of a 120 s clip decodes anew from 30 s. With an unknown duration the target is 0. A paused
// clip stays paused at its new position.
void Manager::seek(float fraction) {
  if (!loaded_) return;
  auto& l = *loaded_;
  const float target = std::max(std::clamp(fraction, 0.0f, 1.0f) * l.duration, 0.0f);
  const bool playing = l.started_at_ms.has_value();
  // ffmpeg seeks in its input: nothing before the target is decoded here.
  auto run = open_output();
  if (!run) return;
  decode(*run, target);
  if (playing) {
    run->output->play();
    l.started_at_ms = clock_.now_ms();
  } else {
    l.started_at_ms.reset();
  }
  l.run = std::move(run);
  l.base_pos = target;
  l.ended = false;
}

std::optional<PlaybackState> Manager::current() {
  drop_finished_beeps();
  if (!loaded_) return std::nullopt;
  auto& l = *loaded_;
  const float p = position();
  if (!l.started_at_ms) return PlaybackState{l.entity, p, l.duration, false};
  // position() is clamped to the duration, so the second test comes true by equality; the first
  // one ends a clip of unknown duration.
  if (l.run->output->played_out() || (l.duration > 0.0f && p >= l.duration)) {
    // The clock may fall short of the duration when the output runs dry, so the end is set to the
    // full length.
    l.base_pos = l.duration > 0.0f ? l.duration : p;
    l.started_at_ms.reset();
    l.ended = true;
    return PlaybackState{l.entity, l.base_pos, l.duration, false};
  }
  return PlaybackState{l.entity, p, l.duration, true};
}

bool Manager::is_loaded(std::uint64_t entity) const { return loaded_ && loaded_->entity == entity; }

// With base_pos at 30 s, a start at 1000 ms and a clock now at 3500 ms, this gives 32.5 s.
float Manager::position() const {
  if (!loaded_) return 0.0f;
  const auto& l = *loaded_;
  const double t = l.started_at_ms ? (clock_.now_ms() - *l.started_at_ms) / 1000.0 : 0.0;
  const float p = l.base_pos + static_cast<float>(t);
  // An unknown duration: the time played.
  return l.duration > 0.0f ? std::clamp(p, 0.0f, l.duration) : std::max(p, 0.0f);
}

void Manager::beep() {
  drop_finished_beeps();
  const auto samples = beep_samples();
  auto buffer = std::make_unique<QBuffer>();
  // setData copies the bytes, so samples may go when this method returns.
  buffer->setData(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * sizeof(float)));
  buffer->open(QIODevice::ReadOnly);
  auto output = outputs_.open(std::move(buffer), PcmFormat{kBeepRate, 1});
  if (!output) return;
  (*output)->play();
  // Destroying an output stops its sound, so it is kept until drop_finished_beeps() finds it
  // played out.
  beeps_.push_back(std::move(*output));
}

void Manager::drop_finished_beeps() {
  std::erase_if(beeps_, [](const auto& output) { return output->played_out(); });
}

// Asks ffprobe first, which need not decode; when that gives no positive duration, decodes the
// whole sound and counts its samples.
std::optional<float> duration_of(std::span<const std::uint8_t> bytes) {
  namespace image = varkel_utils::image;
  if (bytes.empty()) return std::nullopt;
  const auto probed = image::run_media_tool(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "json", "-i", "pipe:0"}, bytes);
  if (probed) {
    const auto facts = varkel_session::media_probe::parse_stream_facts(
        std::string_view(reinterpret_cast<const char*>(probed->data()), probed->size()));
    if (facts && facts->duration > 0.0) return static_cast<float>(facts->duration);
  }
  const auto decoded = image::run_media_tool(
      "ffmpeg",
      {"-v", "error", "-i", "pipe:0", "-vn", "-ac", "1", "-ar", std::to_string(kMeasureRate), "-f", "f32le", "pipe:1"},
      bytes);
  if (!decoded || decoded->empty()) return std::nullopt;
  // 960,000 bytes are 240,000 floats, and at 48,000 a second that is 5 s.
  const double seconds = static_cast<double>(decoded->size() / sizeof(float)) / kMeasureRate;
  if (!(seconds > 0.0)) return std::nullopt;
  return static_cast<float>(seconds);
}

// One channel, as the PcmFormat in beep() says; no sample goes beyond kBeepGain in size.
std::vector<float> beep_samples() {
  const auto count = static_cast<std::size_t>(kBeepRate * kBeepSeconds);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kBeepRate;
    samples[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * kBeepHz * t)) * kBeepGain;
  }
  return samples;
}

}  // namespace varkel_desktop_media::audio
