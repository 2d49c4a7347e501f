/*
 * Drives video::Player one tick at a time through advance(), with fake decoders and outputs and a
 * clock moved by hand. A test puts frames into the newest decoder's channel itself, so it decides
 * what has been decoded at each tick. Without a sound device the clock sets the pace; with one,
 * the samples pulled from the output do. Which frame is shown is told by the address of its
 * pixels.
 */
#include <gtest/gtest.h>

#include <varkel_desktop_media/video.hpp>

#include <varkel_desktop_media/testing/fakes.hpp>

namespace varkel_desktop_media {
namespace {

using ffmpeg_run::Frame;
using testing::FakeDecoders;
using testing::FakeOutputs;

constexpr std::uint64_t kEntity = 7;
const std::string kUrl = "https://media.example/clip.mp4";

// Each call allocates its own pixels, so two frames with the same time still have different
// addresses.
Frame frame(float timestamp) {
  return Frame{std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(2 * 2 * 3)), timestamp, 2,
               2};
}

struct PlayerTest : ::testing::Test {
  FakeDecoders decoders;
  FakeOutputs outputs;
  varkel_base::clock::ManualClock clock{1000.0};
  video::Player player{decoders, outputs, clock};

  // The newest channel: after a seek this is the new decoding's, and frames sent go there.
  ffmpeg_run::FrameChannel& frames() { return *decoders.videos.back(); }
  // Frames k / 25 for k in [first, last).
  std::vector<Frame> send(int first, int last) {
    std::vector<Frame> sent;
    for (int k = first; k < last; ++k) {
      sent.push_back(frame(static_cast<float>(k) / 25.0f));
      EXPECT_TRUE(frames().send(sent.back()));
    }
    return sent;
  }
  // Null when there is no picture, which equals no sent frame's address.
  const std::vector<std::uint8_t>* shown() const {
    return player.picture() ? player.picture()->rgb.get() : nullptr;
  }
  // Samples pulled by the output, as its own thread would.
  void pull(std::size_t samples) {
    // The samples are sent before they are read, so that the read finds all of them. The count
    // covers both channels: 22,050 are 0.25 s of stereo at 44,100 a second.
    std::vector<float> wanted(samples, 0.25f);
    ASSERT_TRUE(decoders.audios.back()->send_all(std::span<const float>(wanted)));
    std::vector<char> into(samples * sizeof(float));
    ASSERT_EQ(outputs.opened.back()->source->read(into.data(), static_cast<qint64>(into.size())),
              static_cast<qint64>(into.size()));
  }
};

TEST_F(PlayerTest, OnTheWallClockOnlyTheLastDueFrameIsDrawnAndAFrameAheadWaits) {
  // Set before play, which is when the player would open its output; no sound decoding is started
  // either.
  outputs.device = false;
  player.play(kEntity, kUrl, 10.0f);
  ASSERT_EQ(decoders.audios.size(), 0u);
  const auto sent = send(0, 4);
  // The first picture at once, with the clock at 0.
  player.advance();
  EXPECT_EQ(shown(), sent[0].rgb.get());
  // At 0.085 s frames 1 (0.04) and 2 (0.08) are both due; frame 1 is skipped and frame 3 (0.12)
  // waits.
  clock.advance(85.0);
  player.advance();
  EXPECT_EQ(shown(), sent[2].rgb.get());
  const auto number = player.picture()->number;
  clock.advance(30.0);  // 0.115 s: frame 3 (0.12) is still ahead
  player.advance();
  EXPECT_EQ(shown(), sent[2].rgb.get());
  EXPECT_EQ(player.picture()->number, number);
  clock.advance(10.0);
  player.advance();
  EXPECT_EQ(shown(), sent[3].rgb.get());
  EXPECT_NEAR(player.position(), 0.125f, 1e-4f);
}

TEST_F(PlayerTest, TheSoundStartsWithTheFirstPictureAndPacesTheRest) {
  // Starts unpaused, 4 s into a video of 10 s.
  player.start(kEntity, kUrl, false, std::nullopt, 10.0f, 4.0f);
  ASSERT_EQ(decoders.audio_jobs.size(), 1u);
  EXPECT_EQ(decoders.audio_jobs[0].start_pos, 4.0f);
  const auto& output = *outputs.opened.back();
  EXPECT_FALSE(output.playing);
  player.advance();  // nothing decoded yet
  EXPECT_FALSE(output.playing);
  // A first frame late in its decoding is shown at once, and the sound starts with it.
  const auto sent = send(5, 8);
  player.advance();
  EXPECT_EQ(shown(), sent[0].rgb.get());
  EXPECT_TRUE(output.playing);
  // Frames follow the samples pulled: 0.25 s of stereo.
  pull(22'050);
  clock.advance(5000.0);  // the wall clock plays no part while there is sound
  player.advance();
  // Frame times count from the start position: at 0.25 s frame 6 (0.24) is due and frame 7 (0.28)
  // is not. The position adds the 4 s back.
  EXPECT_EQ(shown(), sent[1].rgb.get());
  EXPECT_NEAR(player.position(), 4.25f, 1e-4f);
}

TEST_F(PlayerTest, WithoutADeviceTheVideoEndsWhenDecodedAndItsDurationPlayed) {
  outputs.device = false;
  player.play(kEntity, kUrl, 0.2f);
  // The last of the five frames is due at 0.16 s, ahead of the 0.2 s duration.
  send(0, 5);
  frames().close_sender();
  player.advance();
  clock.advance(170.0);
  player.advance();  // every frame shown and the decoder done, but 0.17 s of 0.2
  EXPECT_EQ(player.active_entity(), kEntity);
  // At 0.21 s the duration has passed too, and the picture goes with the video.
  clock.advance(40.0);
  player.advance();
  EXPECT_EQ(player.active_entity(), std::nullopt);
  EXPECT_FALSE(player.picture().has_value());
}

TEST_F(PlayerTest, AnUnknownDurationReadsZeroAndCannotSeek) {
  player.play(kEntity, kUrl, 0.0f);
  send(0, 3);
  player.advance();
  // Half a second of stereo was played, and yet the position stays at 0.
  pull(44'100);
  player.advance();
  EXPECT_EQ(player.position(), 0.0f);
  // A seek takes a fraction of the duration; with none known it does nothing, so no second
  // decoding appears.
  player.seek(0.5f);
  EXPECT_EQ(decoders.videos.size(), 1u);
  // It ends once the decoder is done and every frame was shown.
  frames().close_sender();
  player.advance();
  EXPECT_EQ(player.active_entity(), std::nullopt);
}

TEST_F(PlayerTest, ASeekWhilePausedKeepsTheOldPictureUntilTheNewPositionsFirst) {
  player.start(kEntity, kUrl, true, std::nullopt, 20.0f, 0.0f);
  const auto old = send(0, 1);
  player.advance();
  EXPECT_EQ(shown(), old[0].rgb.get());
  player.toggle_mute();
  player.seek(0.5f);
  ASSERT_EQ(decoders.video_jobs.size(), 2u);
  // Half of 20 s.
  EXPECT_EQ(decoders.video_jobs[1].start_pos, 10.0f);
  EXPECT_TRUE(decoders.video_jobs[0].stopper->stopped());
  EXPECT_TRUE(player.is_paused());
  EXPECT_TRUE(player.is_muted());
  // The seek opens a new output, which has to take over the muting.
  EXPECT_EQ(outputs.opened.back()->volume, 0.0f);
  EXPECT_FALSE(outputs.opened.front()->open);
  // The new decoding has sent nothing yet, so the old picture stays instead of a blank.
  player.advance();
  EXPECT_EQ(shown(), old[0].rgb.get());
  // Times start from 0 again after the seek. Two frames are sent to show that a paused player
  // takes the first and leaves the second.
  const auto fresh = send(0, 2);
  player.advance();
  EXPECT_EQ(shown(), fresh[0].rgb.get());
  EXPECT_TRUE(player.is_paused());
  EXPECT_FALSE(outputs.opened.back()->playing);
  player.advance();  // paused: nothing more
  EXPECT_EQ(shown(), fresh[0].rgb.get());
  EXPECT_EQ(player.position(), 10.0f);
}

TEST_F(PlayerTest, ADecoderEndingWithoutAFrameStopsTheVideo) {
  player.play(kEntity, kUrl, 5.0f);
  // Closed with no frame sent, as when an address cannot be decoded; waiting for a first picture
  // would never end.
  frames().close_sender();
  player.advance();
  EXPECT_EQ(player.active_entity(), std::nullopt);
}

TEST_F(PlayerTest, PausingHoldsTheWallClockAndResumingGoesOnFromIt) {
  outputs.device = false;
  player.play(kEntity, kUrl, 10.0f);
  send(0, 1);
  player.advance();
  clock.advance(1000.0);
  player.advance();
  player.toggle_pause();
  // None of these 5 s count: the position stays at the 1 s played before the pause, and half a
  // second after resuming makes 1.5.
  clock.advance(5000.0);
  player.advance();
  EXPECT_NEAR(player.position(), 1.0f, 1e-4f);
  player.toggle_pause();
  player.advance();  // the tick after resuming takes the anchor again
  clock.advance(500.0);
  player.advance();
  EXPECT_NEAR(player.position(), 1.5f, 1e-4f);
}

TEST_F(PlayerTest, AddressesThatAreNotWebPagesAreNeverDecoded) {
  player.play(kEntity, kUrl, 5.0f);
  for (const char* url : {"file:///etc/passwd", "concat:a|b", "/etc/passwd", "ftp://h/x"}) {
    // A refused address still stops the video that was playing, but starts no decoding, so the
    // count of one below is the first video's.
    player.play(kEntity, url, 5.0f);
    EXPECT_EQ(player.active_entity(), std::nullopt) << url;
  }
  EXPECT_EQ(decoders.videos.size(), 1u);
  EXPECT_TRUE(decoders.video_jobs[0].stopper->stopped());
}

}  // namespace
}  // namespace varkel_desktop_media
