/*
 * Checks that audio::Manager keeps its position, length and playing state right, with fakes in
 * place of the decoder and the sound device and a clock moved by hand. A test loads bytes with
 * play_new, advances the clock in milliseconds and reads the state back in seconds. What the
 * manager asked for is read from the recorded decoder jobs and opened outputs, where front is the
 * earliest and back the latest. The tests that measure a length use real sound made by ffmpeg.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_desktop_media/audio.hpp>
#include <varkel_utils/image/media_tool.hpp>

#include <varkel_desktop_media/testing/fakes.hpp>

namespace varkel_desktop_media {
namespace {

using testing::FakeDecoders;
using testing::FakeOutputs;

// A tone made by ffmpeg in the given container.
std::vector<std::uint8_t> tone(double seconds, const std::string& format) {
  auto bytes = varkel_utils::image::run_media_tool(
      "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
                 "-f", format, "pipe:1"},
      {});
  EXPECT_TRUE(bytes.has_value());
  // After a failed run the test is already marked as failed and goes on with no bytes.
  return bytes.value_or(std::vector<std::uint8_t>{});
}

struct ManagerTest : ::testing::Test {
  // The process id keeps two runs at the same time out of each other's folder.
  std::filesystem::path cache =
      std::filesystem::path(::testing::TempDir()) / ("varkel-audio-test-" + std::to_string(::getpid()));
  // Members are destroyed in reverse order, so this one, declared ahead of the manager, goes after
  // it.
  varkel_base::testing::RemovedAtEnd removed{cache};
  FakeDecoders decoders;
  FakeOutputs outputs;
  varkel_base::clock::ManualClock clock{500.0};
  audio::Manager manager{decoders, outputs, clock, cache};
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4};

  // With nothing loaded this gives a default state, so a comparison fails instead of reading an
  // empty optional.
  audio::PlaybackState state() { return manager.current().value_or(audio::PlaybackState{}); }
};

TEST_F(ManagerTest, ASecondTogglePausesAndKeepsThePosition) {
  manager.play_new(3, bytes, 10.0f);
  EXPECT_TRUE(outputs.opened.back()->playing);
  EXPECT_EQ(outputs.opened.back()->format.rate, 44'100);
  clock.advance(2000.0);
  manager.toggle();
  EXPECT_FALSE(outputs.opened.back()->playing);
  // Time spent paused does not count: 2 s before the pause and 1 s after it make 3 s, though 6 s
  // went by.
  clock.advance(3000.0);
  EXPECT_EQ(state(), (audio::PlaybackState{3, 2.0f, 10.0f, false}));
  manager.toggle();
  clock.advance(1000.0);
  EXPECT_EQ(state(), (audio::PlaybackState{3, 3.0f, 10.0f, true}));
}

TEST_F(ManagerTest, TheFileIsKeptPrivateAndDecodedFromTheFileProtocolAlone) {
  manager.play_new(3, bytes, 10.0f);
  ASSERT_EQ(decoders.audio_jobs.size(), 1u);
  const auto& job = decoders.audio_jobs[0];
  EXPECT_EQ(job.protocols, "file");
  EXPECT_EQ(std::filesystem::path(job.input).parent_path(), cache);
  struct stat info{};
  ASSERT_EQ(::stat(job.input.c_str(), &info), 0);
  // The mask drops the file type bits from the mode; 0600 lets the owner alone read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(info.st_size, 4);
}

TEST_F(ManagerTest, SeekingWhilePausedMovesWithoutPlayingAndClampsItsFraction) {
  manager.play_new(3, bytes, 10.0f);
  manager.toggle();
  // Half of 10 s is 5 s. The seek starts a new decoding there and opens a new output, closing the
  // first.
  manager.seek(0.5f);
  EXPECT_EQ(decoders.audio_jobs.back().start_pos, 5.0f);
  EXPECT_FALSE(outputs.opened.back()->playing);
  EXPECT_FALSE(outputs.opened.front()->open);
  clock.advance(1000.0);
  EXPECT_EQ(state(), (audio::PlaybackState{3, 5.0f, 10.0f, false}));
  manager.seek(-1.0f);
  EXPECT_EQ(manager.position(), 0.0f);
  manager.seek(2.0f);
  EXPECT_EQ(manager.position(), 10.0f);
  manager.toggle();
  EXPECT_TRUE(outputs.opened.back()->playing);
}

TEST_F(ManagerTest, TheEndIsReportedOnceAndStaysThenAToggleStartsAgain) {
  manager.play_new(3, bytes, 10.0f);
  // One second past the end: the position stops at the length of 10 s and does not read 11.
  clock.advance(11'000.0);
  const audio::PlaybackState ended{3, 10.0f, 10.0f, false};
  EXPECT_EQ(state(), ended);
  clock.advance(1000.0);
  EXPECT_EQ(state(), ended);
  manager.toggle();
  EXPECT_EQ(decoders.audio_jobs.back().start_pos, 0.0f);
  EXPECT_EQ(decoders.audio_jobs.size(), 2u);
  EXPECT_TRUE(outputs.opened.back()->playing);
  clock.advance(1000.0);
  EXPECT_EQ(state(), (audio::PlaybackState{3, 1.0f, 10.0f, true}));
}

TEST_F(ManagerTest, AnotherFileSilencesTheFirst) {
  manager.play_new(3, bytes, 10.0f);
  manager.play_new(4, bytes, 10.0f);
  EXPECT_FALSE(outputs.opened.front()->open);
  EXPECT_TRUE(decoders.audio_jobs.front().stopper->stopped());
  EXPECT_TRUE(manager.is_loaded(4));
  EXPECT_FALSE(manager.is_loaded(3));
}

TEST_F(ManagerTest, WithoutADeviceTheLoadedFileStays) {
  manager.play_new(3, bytes, 10.0f);
  // The device goes away after the first file has its output, so only the second play_new fails to
  // open one.
  outputs.device = false;
  manager.play_new(4, bytes, 10.0f);
  EXPECT_TRUE(manager.is_loaded(3));
  EXPECT_TRUE(outputs.opened.front()->playing);
}

TEST_F(ManagerTest, AnUnknownLengthEndsWhenTheSoundRanOutAndCountsTheTimePlayed) {
  manager.play_new(3, bytes, 0.0f);  // four bytes that are no sound: nothing to measure
  clock.advance(2500.0);
  EXPECT_EQ(state(), (audio::PlaybackState{3, 2.5f, 0.0f, true}));
  // With no length to compare against, the output running dry is what ends the playback; the clock
  // has not moved.
  outputs.opened.back()->played_out = true;
  EXPECT_EQ(state(), (audio::PlaybackState{3, 2.5f, 0.0f, false}));
}

TEST_F(ManagerTest, AGivenLengthOfZeroIsMeasured) {
  manager.play_new(3, tone(3.0, "wav"), 0.0f);
  EXPECT_NEAR(state().duration, 3.0f, 0.05f);
}

TEST_F(ManagerTest, TwoBeepsOverlap) {
  manager.beep();
  manager.beep();
  ASSERT_EQ(outputs.opened.size(), 2u);
  for (const auto& output : outputs.opened) {
    EXPECT_TRUE(output->open && output->playing);
    EXPECT_EQ(output->format.rate, 48'000);
    EXPECT_EQ(output->format.channels, 1);
  }
  const auto samples = audio::beep_samples();
  // 28,800 samples at 48,000 a second are 0.6 s of one channel.
  EXPECT_EQ(samples.size(), 28'800u);
  EXPECT_LE(*std::ranges::max_element(samples), 0.2f);
  EXPECT_GT(*std::ranges::max_element(samples), 0.199f);
  // A beep played out is let go at the next one.
  outputs.opened[0]->played_out = true;
  manager.beep();
  EXPECT_FALSE(outputs.opened[0]->open);
}

TEST(DurationOf, ReadsTheContainerOrCountsTheSamples) {
  // A WAV names its length; a piped Ogg stream does not.
  EXPECT_NEAR(audio::duration_of(tone(3.0, "wav")).value_or(0.0f), 3.0f, 0.05f);
  EXPECT_NEAR(audio::duration_of(tone(3.0, "ogg")).value_or(0.0f), 3.0f, 0.05f);
  // Bytes that hold no sound give no length, which differs from a length of zero; empty input does
  // the same.
  const std::string text = "this is no sound at all, only words";
  EXPECT_EQ(audio::duration_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            std::nullopt);
  EXPECT_EQ(audio::duration_of({}), std::nullopt);
}

}  // namespace
}  // namespace varkel_desktop_media
