// Shared playback: the states sent to the others, what is remembered of an element's file,
// the heartbeat's window and the seek bar's fraction.
#include <gtest/gtest.h>

#include <varkel_session/media_sync.hpp>

namespace varkel_session::media_sync {
namespace {

// A key is the board and the element together, so element 7 of another board shares nothing with
// this one.
const MediaKey kAudio{"b-roadmap", 7};
const MediaKey kVideo{"b-roadmap", 8};
const Geom kGeom = std::array{10.0f, 20.0f, 320.0f, 180.0f};

TEST(MediaSync, StatesCarryWhatIsRememberedOrGiven) {
  MediaSync sync;
  const auto unknown = media_payload_with_src(sync, kAudio, "audio", 1.5f, 0.0f, std::nullopt);
  EXPECT_EQ(unknown, (Json{{"entity", 7}, {"kind", "audio"}, {"url", ""}, {"objectKey", ""}, {"duration", 0.0},
                           {"time", 1.5}, {"playing", true}}));
  // From here the entry supplies what a call leaves out: a duration of 120 given by the caller
  // wins, while 0 counts as unknown and yields the remembered 90.
  remember_media_src(sync, kAudio, "https://h/a.mp3", "k/a.mp3", 90.0f);
  EXPECT_EQ(media_payload_with_src(sync, kAudio, "audio", 0.0f, 120.0f, kGeom)["duration"], 120.0);
  EXPECT_EQ(media_payload_with_src(sync, kAudio, "audio", 0.0f, 0.0f, kGeom)["duration"], 90.0);
  // Audio never has a geometry; a video of an element gone has none.
  EXPECT_FALSE(media_payload_with_src(sync, kAudio, "audio", 0.0f, 0.0f, kGeom).contains("geom"));
  EXPECT_FALSE(media_payload_with_src(sync, kVideo, "video", 0.0f, 0.0f, std::nullopt).contains("geom"));
  EXPECT_EQ(media_payload_with_src(sync, kVideo, "video", 0.0f, 0.0f, kGeom)["geom"],
            (Json{{"centerX", 10.0}, {"centerY", 20.0}, {"width", 320.0}, {"height", 180.0}, {"baseWidth", 320.0},
                  {"baseHeight", 180.0}, {"rotation", 0}}));
  // An empty address and key keep the older entry; another board's element is another element.
  remember_media_src(sync, kAudio, "", "", 5.0f);
  // The 5 seconds that came with the empty address are ignored too: the older entry stays whole,
  // at 90.
  EXPECT_EQ(sync.src.at(kAudio), (MediaSrc{"https://h/a.mp3", "k/a.mp3", 90.0f}));
  EXPECT_EQ(media_payload_with_src(sync, {"b-other", 7}, "audio", 0.0f, 0.0f, std::nullopt)["url"], "");
}

TEST(MediaSync, ClickStatesAndTheMessageAroundThem) {
  // The key and the duration have the wrong types on purpose; they come out as "" and 0 and don't
  // spoil the rest of the state.
  const Json element{{"url", "https://h/v.mp4"}, {"object_key", 3}, {"duration", "long"}};
  const auto scheduled = scheduled_media_inner(8, "video", element, kGeom);
  EXPECT_EQ(scheduled["url"], "https://h/v.mp4");
  EXPECT_EQ(scheduled["objectKey"], "");
  EXPECT_EQ(scheduled["duration"], 0.0);
  EXPECT_EQ(scheduled["playing"], true);
  EXPECT_EQ(scheduled["time"], 0.0);
  EXPECT_EQ(scheduled["scheduledStart"], true);
  EXPECT_TRUE(scheduled.contains("geom"));
  // An ordinary state lacks the key altogether, it doesn't carry it as false.
  EXPECT_FALSE(media_inner(8, "video", element, false, 3.0f, kGeom).contains("scheduledStart"));
  const auto message = playback_message(media_inner(7, "audio", element, false, 3.0f, std::nullopt), 1234.0, "s-1");
  EXPECT_EQ(message["client_id"], "s-1");
  EXPECT_EQ(message["mediaPlayback"]["sentAt"], 1234.0);
  EXPECT_EQ(message["mediaPlayback"]["playing"], false);
}

TEST(MediaSync, OneHeartbeatPerWindowForSharedMediaOnly) {
  MediaSync sync;
  // Not yet shared, so nothing is sent. The refusal must not use up the window at 5000 either, or
  // the loop below would send only at 7000 and 9000.
  EXPECT_EQ(heartbeat(sync, kAudio, "audio", 1.0f, 10.0f, 5000.0, std::nullopt), std::nullopt);
  sync.broadcast = {kAudio, kVideo};
  int sent = 0;
  // Audio and video both playing, ticked every 16 ms for 5 s: windows at 5000, 7000, 9000.
  for (double now = 5000.0; now < 10'000.0; now += 16.0) {
    // Both kinds share one window: the audio, ticked first, takes it and the video stays silent.
    // Separate windows would make the sum 6. The ticks hit 7000 and 9000 exactly, as 125 * 16 =
    // 2000.
    sent += heartbeat(sync, kAudio, "audio", 1.0f, 10.0f, now, std::nullopt).has_value();
    sent += heartbeat(sync, kVideo, "video", 1.0f, 0.0f, now, kGeom).has_value();
  }
  EXPECT_EQ(sent, 3);
}

TEST(MediaSync, TheSeekBarsFractionIsTheClicksProjection) {
  // The click lies 5 off the bar, which a projection on a horizontal bar ignores: 25 * 100 / 100²
  // = 0.25.
  const auto at = [](float x, float dir_x, float dir_y) {
    return seek_fraction(Json{{"worldX", x}, {"worldY", 5}, {"barStartX", 0}, {"barStartY", 0}, {"barDirX", dir_x},
                              {"barDirY", dir_y}});
  };
  EXPECT_FLOAT_EQ(at(25.0f, 100.0f, 0.0f), 0.25f);
  // A bar without length gives 0 instead of a division by zero.
  EXPECT_EQ(at(25.0f, 0.0f, 0.0f), 0.0f);
  // 2.5 and, below, -0.25 are clamped to the bar's ends.
  EXPECT_EQ(at(250.0f, 100.0f, 0.0f), 1.0f);
  EXPECT_EQ(at(-25.0f, 100.0f, 0.0f), 0.0f);
  EXPECT_EQ(seek_fraction(Json{{"barDirX", "x"}}), 0.0f);
}

}  // namespace
}  // namespace varkel_session::media_sync
