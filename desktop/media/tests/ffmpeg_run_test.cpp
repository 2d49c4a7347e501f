/*
 * Runs the real ffmpeg on clips served over local HTTP and checks the frames and samples it
 * delivers, then checks the pieces around it without decoding: arguments, address filter, log
 * reader and byte cutters. Each decoding blocks a worker thread and passes its results through a
 * channel, which the test thread polls until it is closed. The stopper, shared by the sound and
 * video of one job, ends a decoding early. Worker threads must be joined before their channel and
 * job go out of scope.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_desktop_media/ffmpeg_run.hpp>
#include <varkel_desktop_media/testing/fakes.hpp>
#include <varkel_desktop_media/video.hpp>
#include <varkel_utils/image/media_tool.hpp>
#include <varkel_utils/net/static_server.hpp>

namespace varkel_desktop_media::ffmpeg_run {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns nothing because ASSERT_TRUE needs a void function; a failure leaves this function but
// not its caller. The timeout of 60 s leaves room for encoding the huge picture.
void make_clip(const fs::path& file, const std::string& size, double seconds) {
  const auto made = varkel_utils::image::run_media_tool(
      "ffmpeg",
      {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(seconds),
       "-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), "-c:v", "mjpeg", "-q:v", "5",
       "-c:a", "pcm_s16le", "-shortest", file.string()},
      {}, {std::chrono::milliseconds(60'000)});
  ASSERT_TRUE(made.has_value()) << varkel_utils::image::message(made.error(), "ffmpeg");
}

// Children of this process still in the process table, zombies included.
int children() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    // Entries of /proc that are no process have no stat file inside, and a process may end while
    // the folder is walked; both are skipped.
    if (!std::getline(stat, text)) continue;
    // The line reads "pid (name) state parent", and the name may itself hold spaces and brackets,
    // so the last bracket is the one to trust. From "12 (a) b) S 7" the rest is "S 7", which gives
    // parent 7.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) ++count;
  }
  return count;
}

// Polls every 10 ms. The condition is asked again after the deadline, so one that came true during
// the last sleep still counts. It is called many times and may do work of its own, as the draining
// loops below do.
template <class Done>
bool within_a_minute(Done done) {
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (done()) return true;
  }
  return done();
}

// The clips and the server are static, made once for the whole suite, since encoding them for each
// test would be slow. Tests only read them.
struct Served : ::testing::Test {
  static inline fs::path root;
  static inline std::unique_ptr<varkel_utils::net::static_server::StaticServer> server;
  static void SetUpTestSuite() {
    // A folder of this process's own: another program writing its clips there would cut ours short.
    root = fs::path(::testing::TempDir()) / ("varkel-ffmpeg-run-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // At 25 frames a second, 2 s give 50 frames, and the 0.08 s of the huge clip give 2.
    make_clip(root / "clip.avi", "320x240", 2.0);
    make_clip(root / "huge.avi", "7680x4320", 0.08);
    server = std::move(varkel_utils::net::static_server::StaticServer::start(root).value());
  }
  static void TearDownTestSuite() {
    // The server goes before the folder it serves from.
    server.reset();
    fs::remove_all(root);
  }

  // Every frame of a decoding, taken as the user-interface thread would as they come; a
  // decoding not done within a minute is stopped and fails the test.
  static std::vector<Frame> decode(const std::string& name) {
    auto job = network_job(server->origin() + "/" + name, 0.0f);
    EXPECT_TRUE(job.has_value());
    FrameChannel channel(kFrameChannelFrames);
    std::thread worker([&] { decode_video(*job, channel); });
    std::vector<Frame> frames;
    // Each call takes all the frames that are waiting. An empty channel returns false, so the poll
    // sleeps and comes back; only a closed one ends the wait.
    EXPECT_TRUE(within_a_minute([&] {
      for (Frame frame;;) {
        const auto received = channel.try_receive(frame);
        if (received != Received::Item) return received == Received::Closed;
        frames.push_back(frame);
      }
    })) << frames.size() << " frames came";
    // Needed when the minute ran out: the join would otherwise wait for a decoding that is still
    // running.
    job->stopper->stop();
    channel.close_receiver();
    worker.join();
    return frames;
  }
};

TEST_F(Served, AClipArrivesFrameByFrameWithItsTimes) {
  const auto frames = decode("clip.avi");
  ASSERT_EQ(frames.size(), 50u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].width, 320u);
    EXPECT_EQ(frames[k].height, 240u);
    // Three bytes a pixel, with no padding between rows.
    EXPECT_EQ(frames[k].rgb->size(), 320u * 240u * 3u);
    EXPECT_FLOAT_EQ(frames[k].timestamp, static_cast<float>(static_cast<double>(k) / 25.0));
  }
}

TEST_F(Served, AHugePictureIsScaledDownToFit) {
  const auto frames = decode("huge.avi");
  ASSERT_FALSE(frames.empty());
  // A quarter of 7680x4320 each way, so the shape of the picture is kept.
  EXPECT_EQ(frames[0].width, 1920u);
  EXPECT_EQ(frames[0].height, 1080u);
}

TEST_F(Served, TheSoundArrivesAsStereoSamples) {
  auto job = network_job(server->origin() + "/clip.avi", 1.0f);
  ASSERT_TRUE(job.has_value());
  SampleChannel channel(kSampleChannelSamples);
  std::thread worker([&] { decode_audio(*job, channel); });
  std::size_t count = 0;
  std::vector<float> into(4096);
  EXPECT_TRUE(within_a_minute([&] {
    for (;;) {
      const auto [n, closed] = channel.try_receive_many(std::span<float>(into));
      // Counted before the check for the end, so samples that come together with the closing are
      // not lost.
      count += n;
      if (closed || n == 0) return closed;
    }
  }));
  // One second left of the clip, at 44,100 samples a second for each of two channels, is 88,200
  // floats.
  job->stopper->stop();
  channel.close_receiver();
  worker.join();
  // The second of the two, from its input seek.
  EXPECT_NEAR(static_cast<double>(count), 88'200.0, 2'000.0);
}

TEST_F(Served, APlayerWithoutSoundShowsTheClipOnTheWallClockAndEnds) {
  FfmpegDecoders decoders;
  testing::FakeOutputs outputs;
  outputs.device = false;
  const varkel_base::clock::SteadyClock clock;
  video::Player player(decoders, outputs, clock);
  player.play(1, server->origin() + "/clip.avi", 2.0f);
  // A set, because the loop sees the same picture on many turns; its number tells a new one from a
  // repeat.
  std::set<std::uint64_t> pictures;
  EXPECT_TRUE(within_a_minute([&] {
    player.advance();
    if (const auto& picture = player.picture()) {
      EXPECT_EQ(picture->width, 320u);
      pictures.insert(picture->number);
    }
    return !player.active_entity().has_value();
  }));
  // How many of the 50 show depends on the machine's pace; that they move on does not.
  EXPECT_GT(pictures.size(), 1u);
}

TEST(FfmpegRun, StopKillsAStalledDecodingAtOnce) {
  // A server that takes the connection and never answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The system completes connections to a listening socket even though nothing here accepts them,
  // so ffmpeg connects and then waits for an answer.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  auto job = network_job("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/stalled.mp4", 0.0f);
  ASSERT_TRUE(job.has_value());
  FrameChannel channel(kFrameChannelFrames);
  SampleChannel samples(kSampleChannelSamples);
  // Counted first, so that children left from elsewhere in this process do not matter.
  const int before = children();
  std::thread video([&] { decode_video(*job, channel); });
  std::thread sound([&] { decode_audio(*job, samples); });
  // Both ffmpeg processes must be running before the stop, or the test would not show that a
  // running one is killed.
  ASSERT_TRUE(within_a_minute([&] { return children() == before + 2; }));
  job->stopper->stop();
  // Zombies are counted too, so the number falls back only once both processes have been reaped as
  // well as killed.
  EXPECT_TRUE(within_a_minute([&] { return children() == before; }));
  video.join();
  sound.join();
  Frame frame;
  EXPECT_EQ(channel.try_receive(frame), Received::Closed);
  ::close(listener);
}

TEST(FfmpegRun, ArgumentsFollowTheJob) {
  // The second value is what follows "-ss" in the list; the check for the end keeps ss[1] in
  // bounds.
  const auto at = [](float start) { return video_args(network_job("https://h.example/v.mp4", start).value()); };
  const auto has_seek = [](const std::vector<std::string>& args, const std::string& text) {
    const auto ss = std::ranges::find(args, "-ss");
    return ss != args.end() && ss + 1 != args.end() && ss[1] == text;
  };
  EXPECT_TRUE(has_seek(at(12.5f), "12.5"));
  EXPECT_TRUE(has_seek(at(3.0f), "3"));
  const auto args = at(0.0f);
  EXPECT_EQ(std::ranges::find(args, "-ss"), args.end());
  const auto input = std::ranges::find(args, "-i");
  ASSERT_NE(input, args.end());
  EXPECT_EQ(input[1], "https://h.example/v.mp4");
  // The argument just before "-i" is the list of protocols, which ffmpeg applies to the input that
  // follows it.
  EXPECT_EQ(input[-1], "http,https,tls,tcp,crypto");
  EXPECT_EQ(args.back(), "-n");
  const auto sound = audio_args(file_job("/tmp/a", 0.0f));
  EXPECT_EQ(std::ranges::find(sound, "-i")[-1], "file");
  EXPECT_EQ(std::vector<std::string>(sound.end() - 9, sound.end()),
            (std::vector<std::string>{"-vn", "-ac", "2", "-ar", "44100", "-f", "f32le", "pipe:1", "-n"}));
}

TEST(FfmpegRun, OnlyWebAddressesBecomeJobs) {
  // Several of these are ffmpeg's own protocols, which could lead it to local files.
  for (const char* url : {"file:///etc/passwd", "concat:a|b", "/etc/passwd", "data:x", "subfile:,,start,0,end,0,,:x"}) {
    EXPECT_FALSE(network_job(url, 0.0f).has_value()) << url;
  }
}

TEST(FfmpegRun, TheLogNamesTheOutputStream) {
  LogReader reader;
  reader.feed("[info] Input #0, lavfi, from 'x':\n[info]   Stream #0:0: Video: rawvideo, yuv420p, 640x480, 25 tbr\n"
              "[info] Output #0, rawvideo, to 'pipe:':\n[info]   Stream #0:0: Video: rawvideo (RGB[24] / 0x18424752), "
              "rgb24(pc, gbr/unknown/unknown, progressive), 320x2");
  // The log breaks off inside "320x240", so there is no answer until the line is complete. The
  // 640x480 stream belongs to the input and must not be taken for the output.
  EXPECT_EQ(reader.output(), std::nullopt);
  reader.feed("40 [SAR 1:1 DAR 4:3], q=2-31, 46080 kb/s, 29.97 fps, 25 tbn\n");
  EXPECT_EQ(reader.output(), (StreamInfo{320, 240, 29.97}));
}

TEST(FfmpegRun, BytesAreCutIntoFramesAndSamplesAcrossReads) {
  FrameCutter cutter(StreamInfo{2, 1, 10.0});
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // A frame of 2x1 pixels is 6 bytes: 5 give none, all 13 give two, and the last byte waits.
  EXPECT_TRUE(cutter.feed(std::span(bytes).first(5)).empty());
  const auto frames = cutter.feed(std::span(bytes).subspan(5));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(*frames[1].rgb, (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_FLOAT_EQ(frames[1].timestamp, 0.1f);
  SampleCarry carry;
  const float values[2] = {0.5f, -2.0f};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(values);
  // A float is 4 bytes: 3 give none, 2 more complete the first and leave 1 over, and the last 3
  // complete the second.
  EXPECT_TRUE(carry.feed(std::span(raw, 3)).empty());
  EXPECT_EQ(carry.feed(std::span(raw + 3, 2)), std::vector<float>{0.5f});
  EXPECT_EQ(carry.feed(std::span(raw + 5, 3)), std::vector<float>{-2.0f});
}

}  // namespace
}  // namespace varkel_desktop_media::ffmpeg_run
