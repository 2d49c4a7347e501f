// The video bar's numbers and labels, and the bar's messages reaching the player.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_shell/media_bar.hpp>
#include <varkel_shell/update.hpp>

#include "fake_players.hpp"
#include "drive.hpp"
#include "fake_session.hpp"

namespace varkel_shell {
namespace {

TEST(MediaBarTest, TimesReadAsMinutesAndSeconds) {
  const std::pair<float, const char*> cases[] = {{0.0f, "0:00"},     {59.9f, "0:59"}, {65.7f, "1:05"},
                                                 {-1.0f, "0:00"},    {3600.0f, "60:00"},
                                                 {std::numeric_limits<float>::quiet_NaN(), "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(fmt_time(seconds), text) << seconds;
}

TEST(MediaBarTest, TheBarFollowsTheCardsHeightAndTheDraggedValue) {
  EXPECT_EQ(video_bar(100.0f, 10.0f, 0.0f, std::nullopt).height, 18.0f);
  EXPECT_FLOAT_EQ(video_bar(300.0f, 10.0f, 0.0f, std::nullopt).height, 33.0f);
  EXPECT_EQ(video_bar(500.0f, 10.0f, 0.0f, std::nullopt).height, 40.0f);
  const auto bar = video_bar(300.0f, 100.0f, 65.7f, std::nullopt);
  EXPECT_FLOAT_EQ(bar.icon, 16.5f);
  EXPECT_FLOAT_EQ(bar.font, 11.22f);
  EXPECT_FLOAT_EQ(bar.spacing, 9.24f);
  EXPECT_FLOAT_EQ(bar.value, 0.657f);
  EXPECT_EQ(bar.label, "1:05 / 1:40");
  // While dragged, the slider and the label show where it would go.
  const auto dragged = video_bar(300.0f, 100.0f, 65.7f, 0.25f);
  EXPECT_EQ(dragged.value, 0.25f);
  EXPECT_EQ(dragged.label, "0:25 / 1:40");
  // An unknown or tiny duration keeps the slider finite.
  const auto unknown = video_bar(300.0f, 0.0f, 0.0f, std::nullopt);
  EXPECT_EQ(unknown.duration, 0.001f);
  EXPECT_EQ(unknown.value, 0.0f);
  EXPECT_EQ(unknown.label, "0:00 / 0:00");
}

TEST(PlaybackArmsTest, TheBarDrivesTheVideoAndTheTickAdvancesIt) {
  varkel_base::clock::ManualClock clock;
  testing::FakeSession session;
  testing::FakePlayers players;
  App app;
  const auto send = [&](Message message) {
    (void)testing::drive(app, std::move(message), UpdateContext{clock, players}, session);
  };
  send(Message::make<Tag::VideoSeekRelease>());  // a release without a drag seeks nowhere
  send(Message::make<Tag::VideoTogglePause>());
  send(Message::make<Tag::VideoToggleMute>());
  send(Message::make<Tag::VideoSeekDrag>(0.25f));
  send(Message::make<Tag::VideoSeekDrag>(0.5f));
  // A fraction that is no number is dropped: the drag keeps its last place.
  send(Message::make<Tag::VideoSeekDrag>(std::numeric_limits<float>::quiet_NaN()));
  send(Message::make<Tag::VideoSeekDrag>(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(app.media.pending_seek, 0.5f);
  send(Message::make<Tag::VideoSeekRelease>());
  send(Message::make<Tag::VideoSeekRelease>());  // one drag, one seek
  EXPECT_EQ(app.media.pending_seek, std::nullopt);
  send(Message::make<Tag::VideoSeekDrag>(std::numeric_limits<float>::quiet_NaN()));
  send(Message::make<Tag::VideoSeekRelease>());  // a drag of nothing but NaN seeks nowhere
  send(Message::make<Tag::Tick>());
  EXPECT_EQ(players.calls, (std::vector<std::string>{"video toggle", "video mute", "video seek 0.500"}));
  EXPECT_EQ(players.advances, 1);
}

TEST(PlaybackArmsTest, AReadyVideoFillsTheStartWaitingForItOrPlaysAtOnce) {
  varkel_base::clock::ManualClock clock;
  testing::FakeSession session;
  testing::FakePlayers players;
  App app;
  const auto send = [&](Message message) {
    (void)testing::drive(app, std::move(message), UpdateContext{clock, players}, session);
  };
  app.media.pending = PendingMedia{std::nullopt, std::nullopt, 7, 700.0, 0.0f, 12.0f, true};
  // Another element's address plays at once and leaves the start waiting.
  send(Message::make<Tag::VideoReady>(VideoReady{"http://a/v.mp4", 8, 3.0}));
  EXPECT_EQ(players.calls, (std::vector<std::string>{"video play 8 http://a/v.mp4 3"}));
  ASSERT_TRUE(app.media.pending);
  EXPECT_EQ(app.media.pending->video_url, std::nullopt);
  // The awaited one is stored; an unknown duration keeps the one the start knew.
  send(Message::make<Tag::VideoReady>(VideoReady{"http://a/w.mp4", 7, 0.0}));
  EXPECT_EQ(app.media.pending->video_url, "http://a/w.mp4");
  EXPECT_EQ(app.media.pending->duration, 12.0f);
  EXPECT_EQ(players.calls.size(), 1u);
}

}  // namespace
}  // namespace varkel_shell
