#pragma once
// The ffmpeg program as the decoder of videos and sounds: one child process writing raw
// rgb24 pictures, another raw 32-bit float stereo samples, each read by a worker thread that
// hands what it reads to a bounded channel. A crash of ffmpeg costs only its own output.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_desktop_media/channel.hpp>

namespace varkel_desktop_media::ffmpeg_run {

// The largest picture asked of ffmpeg: it scales anything larger down to fit, keeping the aspect.
inline constexpr std::uint32_t kMaxFrameWidth = 1920;
inline constexpr std::uint32_t kMaxFrameHeight = 1080;
inline constexpr std::size_t kFrameChannelFrames = 24;
// One second of interleaved stereo at 44,100 Hz.
inline constexpr std::size_t kSampleChannelSamples = 88'200;
inline constexpr int kSampleRate = 44'100;
inline constexpr int kChannels = 2;

// One decoded picture: rgb24 rows top to bottom, no padding.
struct Frame {
  std::shared_ptr<const std::vector<std::uint8_t>> rgb;
  float timestamp = 0.0f;  // seconds from the first frame of this decoding
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

using FrameChannel = Channel<Frame>;
using SampleChannel = Channel<float>;

// Ends the processes of one decoding at once: a stalled stream would otherwise hold its
// worker in a read for ever.
class Stopper {
 public:
  [[nodiscard]] bool stopped() const { return stopped_.load(); }
  // Sets the flag and kills every process still running.
  void stop();
  // Records a started process; false (and the process killed) when already stopped.
  [[nodiscard]] bool enter(std::int64_t pid);
  // Forgets a process before it is waited for, so that its number is never killed once reused.
  void leave(std::int64_t pid);

 private:
  std::atomic<bool> stopped_ = false;
  std::mutex mutex_;
  std::vector<std::int64_t> pids_;
};

// What one decoding reads, from where and how far in.
struct Job {
  std::string input;
  float start_pos = 0.0f;
  // ffmpeg's protocol allow-list for the input, comma-separated.
  std::string protocols;
  std::shared_ptr<Stopper> stopper = std::make_shared<Stopper>();
};

enum class JobError : std::uint8_t { RefusedAddress };

// A board's media address: only a safe http(s) address, read over the network protocols alone.
[[nodiscard]] std::expected<Job, JobError> network_job(std::string_view url, float start_pos);
// A file of our own on disk, read through the file protocol alone.
[[nodiscard]] Job file_job(std::string path, float start_pos);

// The shortest decimal text that reads back as the same 32-bit float: 12.5, 3.
[[nodiscard]] std::string start_text(float seconds);
[[nodiscard]] std::vector<std::string> video_args(const Job& job);
[[nodiscard]] std::vector<std::string> audio_args(const Job& job);

// The output stream's picture as ffmpeg's "level+info" log describes it.
struct StreamInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;
  friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

// Reads the log lines as they come; the stream of the first output once its line is seen.
class LogReader {
 public:
  void feed(std::string_view text);
  [[nodiscard]] const std::optional<StreamInfo>& output() const { return output_; }

 private:
  void line(std::string_view text);
  std::string partial_;
  bool in_output_ = false;
  std::optional<StreamInfo> output_;
};

// Standard output cut into whole pictures.
class FrameCutter {
 public:
  explicit FrameCutter(StreamInfo info) : info_(info) {}
  // The frames completed by these bytes, numbered on from the last.
  [[nodiscard]] std::vector<Frame> feed(std::span<const std::uint8_t> bytes);

 private:
  StreamInfo info_;
  std::vector<std::uint8_t> partial_;
  std::uint64_t count_ = 0;
};

// Little-endian float samples, the 0 to 3 bytes of a sample cut by a read carried to the next.
class SampleCarry {
 public:
  [[nodiscard]] std::vector<float> feed(std::span<const std::uint8_t> bytes);

 private:
  std::uint8_t carry_[4]{};
  std::size_t carried_ = 0;
};

// The workers' bodies: they run until the input ends, the job is stopped or the receiver is
// gone, then close the channel.
void decode_video(const Job& job, FrameChannel& frames);
void decode_audio(const Job& job, SampleChannel& samples);

}  // namespace varkel_desktop_media::ffmpeg_run
