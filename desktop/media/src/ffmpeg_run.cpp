/*
 * Runs ffmpeg as a child process and turns its raw output into frames or samples, sent through a
 * channel. A Job carries the input, the start, the allowed protocols and the Stopper that can kill
 * the process from another thread. decode_video and decode_audio block their worker until ffmpeg
 * ends, the receiver closes or the stopper stops. Raw pictures do not tell their size, so
 * LogReader finds it in ffmpeg's log and FrameCutter then cuts the bytes. Sound has a fixed format
 * and needs only SampleCarry.
 */
#include <varkel_desktop_media/ffmpeg_run.hpp>

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <QProcess>
#include <QStringList>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_session/web_address.hpp>

namespace varkel_desktop_media::ffmpeg_run {
namespace {

// Everything a web address needs, nothing that reaches a file or chains other inputs.
constexpr std::string_view kNetworkProtocols = "http,https,tls,tcp,crypto";
constexpr std::string_view kFileProtocols = "file";
// 8192 bytes are 2048 floats, or 1024 stereo pairs: about 23 ms at 44,100 a second.
constexpr qint64 kAudioReadBytes = 8192;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = varkel_base::log::logger("varkel_desktop_media::video");
  return logger;
}

// These options stand before -i and so apply to the input: -ss seeks in it, and the whitelist
// limits what may be opened. The info level prints the stream lines that LogReader needs.
std::vector<std::string> input_args(const Job& job) {
  std::vector<std::string> args{"-loglevel", "level+info"};
  if (job.start_pos > 0.0f) {
    args.push_back("-ss");
    args.push_back(start_text(job.start_pos));
  }
  args.insert(args.end(), {"-protocol_whitelist", job.protocols, "-i", job.input});
  return args;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view first_word(std::string_view text) {
  text = trim(text);
  return text.substr(0, text.find(' '));
}

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "25x" is refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "320x240": a picture size, never the "0x..." of a codec tag.
std::optional<std::pair<std::uint32_t, std::uint32_t>> size_word(std::string_view word) {
  const auto x = word.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = number<std::uint32_t>(word.substr(0, x));
  const auto h = number<std::uint32_t>(word.substr(x + 1));
  // A tag such as 0x31 reads as 0 by 31, so the zero test refuses it; FrameCutter relies on sides
  // above zero as well.
  if (!w || !h || *w == 0 || *h == 0) return std::nullopt;
  return std::pair{*w, *h};
}

// A process of ours: started in the worker's thread, registered with the job's stopper,
// killed and waited for however the worker ends.
class Child {
 public:
  Child(const Job& job, const std::vector<std::string>& args, bool with_log) : job_(job) {
    QStringList list;
    for (const auto& arg : args) list << QString::fromStdString(arg);
    // Nobody reads the log in this case, so it goes to the null device rather than gathering in
    // the process object.
    if (!with_log) process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("ffmpeg"), list);
  }
  ~Child() {
    // Before the wait below, since the system may give a reaped pid to another process, which
    // stop() would then kill.
    if (pid_ != 0) job_.stopper->leave(pid_);
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(-1);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The spawn error's text when it did not start.
  std::optional<std::string> started() {
    if (!process_.waitForStarted(-1)) return process_.errorString().toStdString();
    // ffmpeg then sees the end of its standard input.
    process_.closeWriteChannel();
    pid_ = process_.processId();
    // False means stop() came first and enter() has already killed the process; it was not
    // registered, and 0 tells the destructor so.
    if (!job_.stopper->enter(pid_)) pid_ = 0;
    return std::nullopt;
  }
  QProcess& process() { return process_; }

 private:
  // A reference: the job must outlive the child.
  const Job& job_;
  QProcess process_;
  std::int64_t pid_ = 0;
};

std::span<const std::uint8_t> bytes_of(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Closes the channel however the worker ends.
template <class T>
struct SenderDone {
  Channel<T>& channel;
  ~SenderDone() { channel.close_sender(); }
};

}  // namespace

// Works under the same lock as enter(), so a process starting meanwhile is killed either here or
// there.
void Stopper::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const auto pid : pids_) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool Stopper::enter(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    return false;
  }
  pids_.push_back(pid);
  return true;
}

// Called by the child's destructor; from then on stop() no longer touches this pid.
void Stopper::leave(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  std::erase(pids_, pid);
}

std::expected<Job, JobError> network_job(std::string_view url, float start_pos) {
  auto safe = varkel_session::web_address::safe_http_url(url);
  if (!safe) return std::unexpected(JobError::RefusedAddress);
  // The job takes the address that safe_http_url returned, not the text passed in.
  return Job{std::move(*safe), start_pos, std::string(kNetworkProtocols)};
}

Job file_job(std::string path, float start_pos) {
  return Job{std::move(path), start_pos, std::string(kFileProtocols)};
}

std::string start_text(float seconds) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
  return {text, end};
}

// rgb24 is 3 bytes a pixel, which FrameCutter counts on. The decrease option shrinks a side rather
// than stretch the picture.
std::vector<std::string> video_args(const Job& job) {
  auto args = input_args(job);
  // Pictures are sized by the stream: a huge one is scaled down before it is decoded into memory.
  args.insert(args.end(), {"-vf",
                           fmt::format("scale='min({0},iw)':'min({1},ih)':force_original_aspect_ratio=decrease",
                                       kMaxFrameWidth, kMaxFrameHeight),
                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-", "-n"});
  return args;
}

// Two channels at 44,100 give 88,200 samples a second, the rate the video player's sound clock
// divides by; f32le is the byte order SampleCarry puts together.
std::vector<std::string> audio_args(const Job& job) {
  auto args = input_args(job);
  args.insert(args.end(), {"-vn", "-ac", "2", "-ar", "44100", "-f", "f32le", "pipe:1", "-n"});
  return args;
}

// Text comes in pieces of any length, so an unfinished line waits in partial_ for the next call.
// ffmpeg ends its progress lines with a carriage return, so that ends a line too.
void LogReader::feed(std::string_view text) {
  partial_.append(text);
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find_first_of("\r\n", start)) != std::string::npos; start = end + 1) {
    line(std::string_view(partial_).substr(start, end - start));
  }
  partial_.erase(0, start);
  // A line never ends only when ffmpeg's progress keeps rewriting itself: keep its tail small.
  if (partial_.size() > 4096) partial_.erase(0, partial_.size() - 4096);
}

// Only stream lines after "Output #" count: the input's lines come earlier and name the size
// before scaling. Once a size and a rate are found, later lines change nothing.
void LogReader::line(std::string_view text) {
  if (output_) return;
  // Removes a prefix such as "[info]". Without a closing bracket, find gives npos, npos + 1 wraps
  // to 0 and nothing is removed.
  if (text.starts_with("[")) text.remove_prefix(std::min(text.size(), text.find(']') + 1));
  text = trim(text);
  if (text.starts_with("Output #")) {
    in_output_ = true;
    return;
  }
  if (!in_output_ || !text.starts_with("Stream #") || text.find(": Video:") == std::string_view::npos) return;
  StreamInfo info;
  // 8 is the length of ": Video:". From " rawvideo, rgb24, 640x360, 25 fps" the loop takes 640,
  // 360 and 25; parts it cannot read are passed over.
  std::string_view rest = text.substr(text.find(": Video:") + 8);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const auto part = rest.substr(0, comma);
    const auto word = first_word(part);
    if (const auto size = size_word(word); size && info.width == 0) {
      info.width = size->first;
      info.height = size->second;
    }
    const auto fields = trim(part);
    if (fields.ends_with(" fps")) {
      if (const auto fps = number<double>(first_word(fields))) info.fps = *fps;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (info.width > 0 && info.fps > 0.0) output_ = info;
}

// Joins bytes into whole pictures and keeps the rest for the next call: at 640x360 a picture is
// 691,200 bytes. The time is the picture's number over the rate, so number 50 at 25 fps stands at
// 2 s, counted from the job's start position and not from the start of the video.
std::vector<Frame> FrameCutter::feed(std::span<const std::uint8_t> bytes) {
  const std::size_t size = std::size_t{info_.width} * info_.height * 3;
  std::vector<Frame> frames;
  while (!bytes.empty()) {
    if (partial_.capacity() < size) partial_.reserve(size);
    const std::size_t n = std::min(bytes.size(), size - partial_.size());
    partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
    if (partial_.size() < size) break;
    // The buffer moves into the frame without a copy, so partial_ starts afresh and is reserved
    // again for the next picture.
    auto rgb = std::make_shared<const std::vector<std::uint8_t>>(std::move(partial_));
    partial_ = {};
    frames.push_back(Frame{std::move(rgb), static_cast<float>(static_cast<double>(count_) / info_.fps), info_.width,
                           info_.height});
    ++count_;
  }
  return frames;
}

// Up to 3 bytes wait in carry_ between calls: 6 bytes give one sample and keep 2, and the next 2
// bytes complete the second.
std::vector<float> SampleCarry::feed(std::span<const std::uint8_t> bytes) {
  std::vector<float> samples;
  samples.reserve((carried_ + bytes.size()) / 4);
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), 4 - carried_);
    std::memcpy(carry_ + carried_, bytes.data(), n);
    carried_ += n;
    bytes = bytes.subspan(n);
    if (carried_ < 4) break;
    // Built by shifts from the lowest byte up, so the result does not depend on the machine's byte
    // order.
    const std::uint32_t bits = std::uint32_t{carry_[0]} | (std::uint32_t{carry_[1]} << 8) |
                               (std::uint32_t{carry_[2]} << 16) | (std::uint32_t{carry_[3]} << 24);
    float sample;
    std::memcpy(&sample, &bits, 4);
    samples.push_back(sample);
    carried_ = 0;
  }
  return samples;
}

void decode_video(const Job& job, FrameChannel& frames) {
  // Declared before the child, so the channel closes after the process is gone; the early returns
  // close it too, which tells the receiver that nothing more comes.
  SenderDone<Frame> done{frames};
  if (job.stopper->stopped()) return;
  Child child(job, video_args(job), true);
  if (const auto error = child.started()) {
    log()->warn("video: ffmpeg spawn: {}", *error);
    return;
  }
  auto& process = child.process();
  LogReader reader;
  std::optional<FrameCutter> cutter;
  QByteArray early;  // pictures that came before the log line naming their size
  std::uint64_t count = 0;
  const auto read_log = [&] {
    const QByteArray text = process.readAllStandardError();
    reader.feed(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  };
  bool receiver_gone = false;
  while (!job.stopper->stopped() && !receiver_gone) {
    // False once ffmpeg has ended, but output may still be waiting: the loop does one last pass
    // and leaves at its end.
    const bool more = process.waitForReadyRead(-1);
    // The log is read before the pictures, so a size already logged is known when their bytes are
    // handled.
    read_log();
    early.append(process.readAllStandardOutput());
    if (!cutter && reader.output()) {
      const auto& info = *reader.output();
      // Checked before the first picture is cut, as FrameCutter reserves memory by these numbers.
      if (info.width > kMaxFrameWidth || info.height > kMaxFrameHeight) {
        log()->warn("video: frame too large: {} × {}", info.width, info.height);
        break;
      }
      cutter.emplace(info);
    }
    if (cutter) {
      for (auto& frame : cutter->feed(bytes_of(early))) {
        // A failed send means the receiver has closed, so both loops end.
        if (job.stopper->stopped() || !frames.send(std::move(frame))) {
          receiver_gone = true;
          break;
        }
        ++count;
      }
      // The cutter took all the bytes and holds any unfinished picture itself.
      early.clear();
    } else if (static_cast<std::size_t>(early.size()) > std::size_t{kMaxFrameWidth} * kMaxFrameHeight * 3) {
      // Reached when more than one picture of the largest size is waiting and still no size has
      // been logged; it bounds the memory early may take.
      log()->warn("video: ffmpeg iter: no output stream in its log");
      break;
    }
    if (!more) break;
  }
  log()->info("video: decode finished — {} frames", count);
}

void decode_audio(const Job& job, SampleChannel& samples) {
  SenderDone<float> done{samples};
  if (job.stopper->stopped()) return;
  Child child(job, audio_args(job), false);
  if (const auto error = child.started()) {
    log()->warn("video: audio ffmpeg spawn: {}", *error);
    return;
  }
  auto& process = child.process();
  SampleCarry carry;
  while (!job.stopper->stopped()) {
    // Bytes left from the last read are taken without waiting. The test after the wait catches
    // output that came as ffmpeg ended.
    if (process.bytesAvailable() == 0 && !process.waitForReadyRead(-1) && process.bytesAvailable() == 0) break;
    const auto floats = carry.feed(bytes_of(process.read(kAudioReadBytes)));
    if (!samples.send_all(std::span<const float>(floats))) break;
  }
}

}  // namespace varkel_desktop_media::ffmpeg_run
