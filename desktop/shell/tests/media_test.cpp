// Media on the tick with fake players and a session that records what it shares: clicks,
// other users' states, the scheduled start, the files arriving and sharing turned on and off.
#include <limits>

#include <gtest/gtest.h>

#include <varkel_shell/media.hpp>
#include <varkel_shell/task_runner.hpp>
#include <varkel_shell/update.hpp>

#include "fake_players.hpp"
#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Json = varkel_base::json::Json;
using Lines = std::vector<std::string>;
using testing::FakePlayers;

// Stands in for the board session and writes each shared state down as a line of text, so a test
// can compare whole lists. The set of shared entities is real state: the toggle messages change it
// and the click facts depend on it.
struct SharingSession final : testing::FakeSession {
  std::set<std::uint64_t> shared;
  std::vector<std::string> sent;
  std::vector<std::string> remembered;
  float fraction = 0.25f;

  // The last argument is dropped, so the tests check which source is remembered for the entity but
  // not that number.
  void remember_media_src(std::uint64_t entity, const std::string& url, const std::string& key, float) override {
    remembered.push_back(std::to_string(entity) + " " + url + " " + key);
  }
  bool is_media_broadcast(std::uint64_t entity) const override { return shared.contains(entity); }
  void set_media_broadcast(std::uint64_t entity, bool on) override {
    if (on) {
      shared.insert(entity);
    } else {
      shared.erase(entity);
    }
  }
  // The JSON argument is left out of the line. fmt prints a float in its shortest form, which is
  // why 3.0f is expected as "3".
  void share_media_state(std::uint64_t entity, MediaKind kind, const Json&, bool playing, float time,
                         bool scheduled) override {
    sent.push_back(fmt::format("{} {} {} {}{}", entity, kind == MediaKind::Audio ? "audio" : "video",
                               playing ? "playing" : "paused", time, scheduled ? " scheduled" : ""));
  }
  void share_media_with_src(std::uint64_t entity, MediaKind kind, float time, float duration) override {
    sent.push_back(fmt::format("{} {} src {} {}", entity, kind == MediaKind::Audio ? "audio" : "video", time, duration));
  }
  // The same fraction is returned whatever the event holds, so an accepted seek click shows up as
  // "audio seek 0.250".
  float media_seek_fraction(const Json&) const override { return fraction; }
};

// Each test gets its own clock, session, players and app. The app is restored with its second tab
// active, hence "b-roadmap" in the expected downloads. Time moves only through clock.advance, so
// start times can be compared exactly.
struct MediaTest : ::testing::Test {
  varkel_base::clock::ManualClock clock{100'000.0};
  SharingSession session;
  FakePlayers players;
  App app = testing::restored_app({{std::nullopt, "Home"}, {"b-roadmap", "Roadmap"}}, 1);
  const Json card{{"entity", 7}, {"url", "https://cdn.example/a.mp3"}, {"object_key", "k/a.mp3"}, {"duration", 90}};

  // The tick's media steps as the tick runs them: what the session knows taken with its queues,
  // and the session's tasks run at once.
  Lines clicks(std::vector<std::pair<std::string, Json>> events) {
    // The flag is raised just around calls that reach the session. The facts are gathered first,
    // because media_clicks itself is given them and not the session.
    session.in_task = true;
    const auto facts = media_click_facts(session, events);
    session.in_task = false;
    return on_board(media_clicks(app, events, facts, players, clock.now_ms()));
  }
  // Follows the same two steps as clicks: the session takes in the received states first, and then
  // the app and the players act on them.
  Lines states(std::vector<Json> received) {
    session.in_task = true;
    remember_media_states(session, received);
    session.in_task = false;
    return on_board(media_states(app, received, players, clock.now_ms()));
  }
  // Runs the session's own tasks at once and returns what is left as lines of text. The expected
  // lists therefore hold work such as downloads, while the effects on the session are read from
  // its recorded vectors.
  Lines on_board(Task job) {
    session.in_task = true;
    auto left = run_local(std::move(job), session).rest;
    session.in_task = false;
    return testing::lines(left);
  }
  // Takes a message through the app's update, with the same clock and players that the tick
  // helpers use.
  Lines send(Message message) {
    return testing::lines(testing::drive(app, std::move(message), UpdateContext{clock, players}, session));
  }
  // Builds a state as another user would send it, with sentAt set back from the manual clock; a
  // negative age puts it in the future. The duration of 100 makes seeks easy to read: second 13 is
  // the fraction 0.130.
  Json state(std::string kind, bool playing, double time, double sent_ago_ms) const {
    return Json{{"entity", 7},        {"kind", std::move(kind)}, {"playing", playing},
                {"time", time},       {"duration", 100},         {"sentAt", clock.now_ms() - sent_ago_ms},
                {"url", "https://cdn.example/v.mp4"}};
  }
};

TEST_F(MediaTest, APlayClickOnALoadedCardTogglesAndSharesWhenShared) {
  players.audio = AudioState{7, 3.0f, 90.0f, true};
  session.shared = {7};
  // No work is left over, because the player already holds entity 7 and nothing has to be fetched.
  EXPECT_EQ(clicks({{"audio_play", card}}), Lines{});
  EXPECT_EQ(players.calls, Lines{"audio toggle"});
  // The shared state is the one after the toggle: the card was playing at 3 s, so "paused 3" goes
  // out.
  EXPECT_EQ(session.sent, Lines{"7 audio paused 3"});
  EXPECT_EQ(session.remembered, Lines{"7 https://cdn.example/a.mp3 k/a.mp3"});
}

TEST_F(MediaTest, APlayClickOnACardNotLoadedFetchesItAndSchedulesASharedStart) {
  EXPECT_EQ(clicks({{"audio_play", card}}), Lines{"download audio b-roadmap k/a.mp3 https://cdn.example/a.mp3"});
  // With nobody to keep in step with, no start is scheduled and nothing is sent.
  EXPECT_FALSE(app.media.pending);
  EXPECT_EQ(session.sent, Lines{});
  session.shared = {7};
  EXPECT_EQ(clicks({{"audio_play", card}}), Lines{"download audio b-roadmap k/a.mp3 https://cdn.example/a.mp3"});
  ASSERT_TRUE(app.media.pending);
  // The 700 ms give the others time to fetch the file too. With the clock at 100000 the start
  // falls at 100700.
  EXPECT_EQ(app.media.pending->start_ms, clock.now_ms() + 700.0);
  EXPECT_EQ(app.media.pending->duration, 90.0f);
  EXPECT_EQ(session.sent, Lines{"7 audio playing 0 scheduled"});
  // A seek on a card whose player holds another: nothing.
  players.audio = AudioState{8, 1.0f, 10.0f, true};
  EXPECT_EQ(clicks({{"audio_seek", card}}), Lines{});
  EXPECT_EQ(players.calls, Lines{});
  players.audio = AudioState{7, 1.0f, 90.0f, true};
  EXPECT_EQ(clicks({{"audio_seek", card}}), Lines{});
  EXPECT_EQ(players.calls, Lines{"audio seek 0.250"});
}

TEST_F(MediaTest, OtherUsersStatesMoveTheLoadedPlayerWithTheirAge) {
  players.audio = AudioState{7, 12.7f, 100.0f, true};
  states({state("audio", true, 10.0, 3000.0)});
  // The target is 10 s plus the 3 s since sending, so 13; a player at 12.7 is 0.3 off and is left
  // alone.
  EXPECT_EQ(players.calls, Lines{}) << "already within 0.4 s of 13";
  players.audio->position = 12.5f;
  states({state("audio", true, 10.0, 3000.0)});
  // At 12.5 the gap is 0.5 s, above the tolerance, so the player is moved to 13 / 100.
  EXPECT_EQ(players.calls, Lines{"audio seek 0.130"});
  players.calls.clear();
  // Twenty seconds old counts as five.
  states({state("audio", true, 10.0, 20'000.0)});
  // The age is capped at 5 s, which makes the target 15 and not 30.
  EXPECT_EQ(players.calls, Lines{"audio seek 0.150"});
  players.calls.clear();
  // Paused: no compensation, and always moved.
  players.audio->position = 10.0f;
  states({state("audio", false, 10.0, 3000.0)});
  // The player was running, so it is toggled first. It already stands at 10 s and is still moved,
  // since the tolerance is for playing states.
  EXPECT_EQ(players.calls, (Lines{"audio toggle", "audio seek 0.100"}));
  players.calls.clear();
  // Dropped: no entity, another kind, numbers that are no times.
  Json no_entity = state("audio", true, 10.0, 0.0);
  no_entity.erase("entity");
  states({no_entity, state("gif", true, 1.0, 0.0)});
  EXPECT_EQ(players.calls, Lines{});
  Json odd = state("audio", true, 0.0, 0.0);
  odd["time"] = -5;
  odd["duration"] = std::numeric_limits<double>::infinity();  // no duration: no seek
  states({odd});
  // The toggle alone is expected: the player was left paused by the state above and this one says
  // playing. The unusable duration cancels the seek but not the change of play state.
  EXPECT_EQ(players.calls, (Lines{"audio toggle"}));
}

TEST_F(MediaTest, AVideoStateOpensTogglesAndSeeksTheVideo) {
  // No video is open, so the address has to be resolved first. The two spaces surround an empty
  // object key, as the state carries none.
  EXPECT_EQ(states({state("video", true, 10.0, 0.0)}), Lines{"resolve video b-roadmap  https://cdn.example/v.mp4"});
  Json scheduled = state("video", true, 10.0, 0.0);
  scheduled["scheduledStart"] = true;
  EXPECT_EQ(states({scheduled}), Lines{"resolve video b-roadmap  https://cdn.example/v.mp4"});
  ASSERT_TRUE(app.media.pending && app.media.pending->is_video);
  // The position is kept with the waiting start, to be applied once the video opens.
  EXPECT_EQ(app.media.pending->time, 10.0f);
  players.video = 7;
  players.paused = true;
  players.video_at = 2.0f;
  states({state("video", true, 10.0, 0.0)});
  // With the video already open for this entity nothing is resolved: it is unpaused and moved from
  // 2 s to 10 of 100.
  EXPECT_EQ(players.calls, (Lines{"video toggle", "video seek 0.100"}));
}

TEST_F(MediaTest, AScheduledStartBeginsOnTimeOrWhenItsFileArrivesLater) {
  session.shared = {7};
  (void)clicks({{"audio_play", card}});
  (void)send(Message::make<Tag::AudioReady>(AudioReady{{1, 2, 3}, 7, 90.0}));
  EXPECT_EQ(players.calls, Lines{}) << "kept for its start time";
  clock.advance(699.0);
  scheduled_start(app, players, clock.now_ms());
  EXPECT_EQ(players.calls, Lines{});
  clock.advance(1.0);
  scheduled_start(app, players, clock.now_ms());
  // The start time itself counts as reached: nothing plays at 699 ms, and the file does at 700.
  EXPECT_EQ(players.calls, Lines{"audio play 7 3b 90"});
  EXPECT_FALSE(app.media.pending);
  players.calls.clear();
  // A state 2 s into a video whose address arrives 3 s later starts on that tick.
  Json later = state("video", true, 20.0, 0.0);
  later["scheduledStart"] = true;
  later["entity"] = 9;
  (void)states({later});
  clock.advance(3000.0);
  scheduled_start(app, players, clock.now_ms());
  // The start time has passed but no address has come, so the start stays waiting.
  EXPECT_EQ(players.calls, Lines{});
  (void)send(Message::make<Tag::VideoReady>(VideoReady{"https://cdn.example/v.mp4", 9, 0.0}));
  scheduled_start(app, players, clock.now_ms());
  // The length of 100 comes from the state, as the reply gives 0.0. The seek goes to 20 / 100: the
  // delay in arriving is not added to the position.
  EXPECT_EQ(players.calls, (Lines{"video play 9 https://cdn.example/v.mp4 100", "video seek 0.200"}));
  // A failed fetch plays nothing; a file for no waiting start plays at once.
  players.calls.clear();
  (void)send(Message::make<Tag::AudioReady>(AudioReady{{}, 4, 0.0}));
  (void)send(Message::make<Tag::AudioReady>(AudioReady{{1}, 5, 2.0}));
  // Entity 4 came with no bytes, which is how a failed fetch looks here, so just entity 5 is
  // played.
  EXPECT_EQ(players.calls, Lines{"audio play 5 1b 2"});
}

TEST_F(MediaTest, APeersScheduledStartCountsItsSevenHundredMillisecondsFromTheSend) {
  // Sent 300 ms ago → 400 ms from now; 3 s ago → now (on the file's arrival); from a clock ahead
  // of ours → the whole 700 ms.
  const std::vector<std::pair<double, double>> cases{{300.0, 400.0}, {3000.0, 0.0}, {-2000.0, 700.0}};
  // The start is the send time plus 700 ms, held between now and 700 ms from now. An age of 3000
  // would give -2300 and becomes 0; an age of -2000 would give 2700 and becomes 700. Each case
  // replaces the start left by the one before.
  for (const auto& [sent_ago, start_in] : cases) {
    Json shared_start = state("audio", true, 0.0, sent_ago);
    shared_start["scheduledStart"] = true;
    (void)states({shared_start});
    ASSERT_TRUE(app.media.pending) << sent_ago;
    EXPECT_EQ(app.media.pending->start_ms, clock.now_ms() + start_in) << sent_ago;
  }
}

TEST_F(MediaTest, SharingIsTurnedOnWithTheCurrentStateAndOffSilently) {
  players.video = 7;
  players.paused = true;
  (void)send(Message::make<Tag::MediaBroadcastToggle>(SyncedId{7}));
  EXPECT_TRUE(session.shared.contains(7));
  // Sharing is on now, but the video is paused, so no state goes out.
  EXPECT_EQ(session.sent, Lines{});
  (void)send(Message::make<Tag::MediaBroadcastToggle>(SyncedId{7}));
  EXPECT_FALSE(session.shared.contains(7));
  players.audio = AudioState{8, 4.0f, 60.0f, true};
  (void)send(Message::make<Tag::MediaBroadcastToggle>(SyncedId{8}));
  // The audio is playing, so its source, position and length are sent at once and the others can
  // join at 4 s of 60.
  EXPECT_EQ(session.sent, Lines{"8 audio src 4 60"});
  (void)send(Message::make<Tag::MediaBroadcastToggle>(SyncedId{8}));
  // The list is unchanged: turning sharing off removes the entity from the set and sends nothing.
  EXPECT_EQ(session.sent, Lines{"8 audio src 4 60"});
}

}  // namespace
}  // namespace varkel_shell
