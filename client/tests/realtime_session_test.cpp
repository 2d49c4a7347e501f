// The realtime task against the local service, with short pauses and time limits. Commits
// carry real document updates; what the task hands over is read from the board's queues.
#include <varkel_client/realtime/session.hpp>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/websocket.hpp>
#include <varkel_client/testing/service.hpp>

namespace varkel_client::realtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::run;
using testing::Service;

constexpr const char* kBoard = "b-roadmap";

// A self-contained document update: one key in a root map of a fresh writer.
std::string update_b64(int n) {
  // Each number gets its own writer id, 100'001 for n = 1, so updates made in separate documents
  // do not pass for conflicting edits of one writer.
  crdt::Doc doc(static_cast<crdt::ClientId>(100'000 + n));
  auto map = doc.get_map("scratch");
  {
    // The inner block ends the write transaction before the document is read for encoding.
    auto txn = doc.transact();
    map->set(*txn, "n", crdt::Any(static_cast<double>(n)));
  }
  return base64_encode(doc.read()->encode_state_as_update());
}

// One valid command, so a payload built from it counts as exactly one command when handed over.
const Json kDespawn = {{"type", "despawn"}, {"entity", 4294967297ULL}};

// The id "c-n" is what event_ids() later reports, and the generation is a parameter so that a test
// can pass an outdated one.
OutgoingCommit doc_commit(int n, std::int64_t generation) {
  return OutgoingCommit{
      "world_commit", fmt::format("c-{}", n), ClientYrsEnvelope{"yrs-v1", 1, 2, generation, 0, 7, update_b64(n)},
      Json{{"actions", Json::array({{{"forward", Json::array({kDespawn})}, {"inverse", Json::array()}}})}}};
}

// Builds one record of the binary stream, big-endian throughout: a 4-byte body length, the byte 1,
// the 8-byte seq, three 4-byte words and the update. A one-byte update gives a body of 1 + 8 + 12
// + 1 = 22 bytes and a frame of 26.
std::vector<std::uint8_t> stream_frame(std::uint64_t seq, std::vector<std::uint8_t> update) {
  std::vector<std::uint8_t> body{1};
  for (int shift = 56; shift >= 0; shift -= 8) body.push_back(static_cast<std::uint8_t>(seq >> shift));
  // Of the three words only the last carries a value here, the length of the update that follows.
  for (std::uint32_t word : {0U, 0U, static_cast<std::uint32_t>(update.size())}) {
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  body.insert(body.end(), update.begin(), update.end());
  std::vector<std::uint8_t> frame;
  // The length prefix counts the body only, not itself, so it can be written only once the body is
  // complete.
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(body.size() >> shift));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// A running task and the board's ends of its queues.
struct Running {
  std::optional<BoardEnds> board;
  std::future<void> done;

  // Blocks until the task hands something over. If the queue has ended, the test is marked as
  // failed and a Rebootstrap is returned, so that the caller still has a value to look at.
  RemoteUpdate next() {
    auto item = board->remote.pop_wait();
    EXPECT_TRUE(item) << "the task ended";
    return item ? std::move(*item) : RemoteUpdate{remote::Rebootstrap{}};
  }
  // An ended queue reads as an empty list, the same as a list with nobody in it.
  std::vector<OnlineUser> next_online() { return board->online.pop_wait().value_or(std::vector<OnlineUser>{}); }
  // Waits for the task's own end, after which its queues hold what it handed over.
  void join() { done.get(); }
  // The board goes: the outgoing queue closes, the rest of the ends stay to be read.
  void close_outgoing() {
    // The local takes over the board's end and is destroyed on return. Nothing may be pushed
    // through board->outgoing after this.
    auto outgoing = std::move(board->outgoing);
    (void)outgoing;
  }
};

class Realtime : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto signed_in = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
    ASSERT_TRUE(signed_in) << message(signed_in.error());
    token = *signed_in;
    // The client's files live below the service's own data folder, so the two share one place on
    // disk.
    dir = service.data_dir() / "client";
  }

  // Reads the board's head and generation through the control interface, independently of the task
  // under test.
  Json info() const { return service.control("GET", fmt::format("/_control/boards/{}", kBoard)); }

  // The cursor is set to the board's head at the time of this call. Commits or generation changes
  // made afterwards are what the task has to catch up on, so the place of this call in a test
  // matters.
  RealtimeConfig config(bool canonical = true) {
    const Json board = info();
    RealtimeConfig c;
    c.api_base = service.url();
    c.board_id = kBoard;
    c.token = token;
    c.session_id = new_session_id();
    c.display_name = "Anna at home";
    c.ws_url = realtime_url(c.api_base, c.board_id, c.session_id, c.display_name, canonical);
    c.pending_path = dir / "pending" / (std::string(kBoard) + ".json");
    // In plain mode the cursor stays unset, and the task is steered by last_seq alone.
    if (canonical) c.canonical = CanonicalCursor{board["head"].get<std::int64_t>(), board["generation"].get<std::int64_t>()};
    c.last_seq = board["head"].get<std::int64_t>();
    // The 50 ms value keeps tests with several reconnects quick, while the larger two leave room
    // on a slow machine.
    c.timings = RealtimeTimings{50ms, 2'000ms, 30'000ms};
    return c;
  }

  // The queued items are pushed before the task is spawned, so they are already waiting when it
  // first looks at its queue.
  Running start(RealtimeConfig c, std::vector<Outgoing> queued = {}) {
    auto [task, board] = make_realtime_queues();
    for (auto& item : queued) board.outgoing.push(std::move(item));
    Running running{std::move(board), {}};
    // The pool has two threads, and the strand keeps the handlers of one task from running at the
    // same time. With use_future, an exception from the task is thrown again by join().
    running.done = boost::asio::co_spawn(boost::asio::make_strand(pool), run_realtime(std::move(c), std::move(task)),
                                         boost::asio::use_future);
    return running;
  }

  // Reads the stored events from the start over HTTP, so tests compare what the service kept and
  // not what the task reported.
  Json events() {
    auto client = BoardClient::create(service.url(), token);
    auto all = run(board_data::fetch_all_events_with_gap(*client, kBoard, 0));
    EXPECT_TRUE(all);
    return all ? Json(all->events) : Json::array();
  }
  std::vector<std::string> event_ids() {
    std::vector<std::string> ids;
    for (const auto& e : events()) {
      // Events without a text id are passed over, so only commits that carried one are listed.
      if (e["client_event_id"].is_string()) ids.push_back(e["client_event_id"]);
    }
    return ids;
  }
  // Refused and abandoned handshakes are counted too, which makes this the measure of how often a
  // task tried to connect.
  std::size_t ws_requests() { return service.requests(fmt::format("/boards/{}/ws", kBoard)).size(); }
  void send_text(const Json& message) {
    service.control("POST", fmt::format("/_control/boards/{}/send", kBoard), {{"text", message.dump()}});
  }
  void send_binary(const std::vector<std::uint8_t>& bytes) {
    service.control("POST", fmt::format("/_control/boards/{}/send", kBoard), {{"binary_b64", base64_encode(bytes)}});
  }
  // After the given number of answers with this status, handshakes go through again.
  void fault_ws(int status, int times) {
    service.control("POST", "/_control/faults",
                    {{"path", fmt::format("/boards/{}/ws", kBoard)}, {"status", status}, {"times", times}});
  }

  Service service;
  std::string token;
  fs::path dir;
  // Declared last and so destroyed first: the pool stops and joins its threads while the service
  // and the folder still exist.
  boost::asio::thread_pool pool{2};
};

// The reference points into the argument. When that is the temporary from next(), it lasts only to
// the end of the statement, so callers copy the result. On the wrong variant the test is marked as
// failed and a default value is returned.
template <class T>
const T& as(const RemoteUpdate& update) {
  static const T fallback{};
  const auto* value = std::get_if<T>(&update);
  EXPECT_NE(value, nullptr) << "the update is variant " << update.index();
  return value ? *value : fallback;
}

TEST(RealtimeUrl, SchemesModesAndDisplayNames) {
  struct Case {
    std::string base;
    bool canonical;
    std::string user;
    std::string url;
  };
  // "https" becomes "wss", "http" becomes "ws", and another scheme is left alone. A path in the
  // base is kept. A name of spaces only turns into "Desktop", but the outer spaces of " a b "
  // survive as %20.
  const Case cases[] = {
      {"https://x.test/api", false, "anna", "wss://x.test/api/boards/b1/ws?session_id=s&display_name=anna"},
      {"http://127.0.0.1:8787", true, "anna",
       "ws://127.0.0.1:8787/boards/b1/ws?session_id=s&display_name=anna&yrs_v1=true&yrs_binary=true&yrs_authority=true"},
      {"ftp://x", false, "  ", "ftp://x/boards/b1/ws?session_id=s&display_name=Desktop"},
      {"http://h", false, " a b ", "ws://h/boards/b1/ws?session_id=s&display_name=%20a%20b%20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(realtime_url(c.base, "b1", "s", realtime_display_name(c.user), c.canonical), c.url) << c.base;
  }
  EXPECT_EQ(std::string_view("&yrs_v1=true&yrs_binary=true&yrs_authority=true").size(), 47U);
}

TEST_F(Realtime, PendingCommitsGoFirstOldestFirstStampedWithTheTasksGeneration) {
  const std::int64_t old_generation = info()["generation"];
  service.control("POST", fmt::format("/_control/boards/{}/bump-generation", kBoard));
  auto c = config();
  // The configuration was read after the bump, so it holds the new generation, while the first
  // pending commit below still carries the old one.
  ASSERT_EQ(c.canonical->base_generation, old_generation + 1);
  std::vector<OutgoingCommit> pending{doc_commit(1, old_generation), doc_commit(2, old_generation + 1),
                                      doc_commit(3, old_generation + 1)};
  ASSERT_TRUE(save_pending(c.pending_path, pending));
  // The fourth commit is in the queue before the task runs, yet it must go out after the three
  // from the file.
  auto running = start(c, {Commit{doc_commit(4, old_generation + 1)}});

  std::vector<std::int64_t> seqs;
  // Own commits come back as document updates, so four of them mean that the service has taken the
  // whole set.
  while (seqs.size() < 4) {
    const auto update = running.next();
    if (std::holds_alternative<remote::DocumentUpdate>(update)) seqs.push_back(as<remote::DocumentUpdate>(update).seq);
  }
  EXPECT_TRUE(std::ranges::is_sorted(seqs));
  // Each id appears once and in order, including "c-1", whose outdated generation would not match
  // the board's.
  EXPECT_EQ(event_ids(), (std::vector<std::string>{"c-1", "c-2", "c-3", "c-4"}));
  // Once the commits are acknowledged, the file is removed and the published count drops to zero.
  EXPECT_FALSE(fs::exists(*c.pending_path));
  EXPECT_EQ(running.board->status->count.load(), 0U);
  running.close_outgoing();
  running.join();
}

TEST_F(Realtime, ALostCatchUpAnchorEndsTheTaskWithRebootstrap) {
  // The two hooks lose the anchor in different ways: one removes the events after the cursor, the
  // other moves the board to a new generation.
  for (const std::string hook : {"collect-events", "bump-generation"}) {
    SCOPED_TRACE(hook);
    auto c = config();
    if (hook == "collect-events") {
      // Two events, the task's cursor between them, then both collected.
      auto writer = start(config(), {Commit{doc_commit(10, c.canonical->base_generation)},
                                     Commit{doc_commit(11, c.canonical->base_generation)}});
      // Reading both updates back makes sure both events are stored before they are collected.
      for (int updates = 0; updates < 2;) updates += std::holds_alternative<remote::DocumentUpdate>(writer.next());
      writer.close_outgoing();
      writer.join();
      // The configuration was read before the writer ran, so adding one places the cursor just
      // after the first of its two events.
      c.last_seq += 1;
    }
    service.control("POST", fmt::format("/_control/boards/{}/{}", kBoard, hook), Json::object());
    // The writer's connection is already in the log, so only the difference counts.
    const auto before = ws_requests();
    auto running = start(c);
    RemoteUpdate update = running.next();
    while (std::holds_alternative<remote::IdOrdinal>(update)) update = running.next();
    EXPECT_TRUE(std::holds_alternative<remote::Rebootstrap>(update)) << update.index();
    running.close_outgoing();
    running.join();
    // Exactly one handshake: after Rebootstrap the task ends and does not try again.
    EXPECT_EQ(ws_requests(), before + 1);
  }
}

TEST_F(Realtime, AFailedEventCatchUpNeverGoesLive) {
  service.control("POST", "/_control/faults", {{"path", fmt::format("/boards/{}/events", kBoard)}, {"status", 500}});
  auto running = start(config());
  (void)running.next_online();
  // The online list is seen only after a second handshake. The first connection was given up when
  // the events could not be fetched, instead of going live with a gap.
  EXPECT_EQ(ws_requests(), 2U);
  running.close_outgoing();
  running.join();
}

TEST_F(Realtime, CloseReconnectsWithTheSameSessionAndPingsComeBackUnchanged) {
  auto c = config();
  auto running = start(c);
  (void)running.next_online();
  const Json pongs = service.control("POST", fmt::format("/_control/boards/{}/ping", kBoard), {{"payload", "ping-7"}});
  // The payload of a pong must equal that of its ping, which the service reports back here.
  EXPECT_EQ(pongs["pongs"], Json::array({"ping-7"}));
  service.control("POST", fmt::format("/_control/boards/{}/close", kBoard), {{"code", 1001}});
  (void)running.next_online();
  const auto requests = service.requests(fmt::format("/boards/{}/ws", kBoard));
  ASSERT_EQ(requests.size(), 2U);
  // The same query means the same session id, so after the close the service sees the old session
  // return and not a new one.
  EXPECT_EQ(requests[0]["query"], requests[1]["query"]);
  EXPECT_EQ(info()["connections"][0]["session_id"], c.session_id);
  running.close_outgoing();
  running.join();
}

TEST_F(Realtime, ASilentPeerOrASlowHandshakeIsLeftForANewConnection) {
  auto c = config();
  // Both limits are cut so that the two failures happen within the test: 400 ms of silence ends
  // the stalled connection, and 300 ms ends a handshake that the service holds back for 1500 ms.
  c.timings.idle_timeout = 400ms;
  c.timings.handshake_timeout = 300ms;
  auto running = start(c);
  (void)running.next_online();
  service.control("POST", fmt::format("/_control/boards/{}/stall", kBoard), Json::object());
  service.control("POST", "/_control/delays", {{"path", fmt::format("/boards/{}/ws", kBoard)}, {"ms", 1500}});
  (void)running.next_online();
  EXPECT_EQ(ws_requests(), 3U);  // the stalled one, the slow one, the live one
  running.close_outgoing();
  running.join();
}

TEST_F(Realtime, RefusedHandshakesStopTheTaskAndKeepThePendingFile) {
  // These statuses are final for the task, unlike the 503 used in the offline test, which it goes
  // on retrying.
  for (int status : {401, 403, 404}) {
    auto c = config();
    ASSERT_TRUE(save_pending(c.pending_path, std::vector{doc_commit(1, c.canonical->base_generation)}));
    // The fault lasts for one handshake only, so a task that wrongly tried again would connect,
    // and join() would not return.
    fault_ws(status, 1);
    auto running = start(c);
    const auto refused = as<remote::Refused>(running.next());
    EXPECT_EQ(refused.status, status);
    // The outgoing queue is still open here: the task ends by itself after a refusal.
    running.join();
    // The commit was not sent, so it stays on disk for a later task.
    EXPECT_EQ(read_pending(*c.pending_path).size(), 1U);
  }
  auto c = config();
  // A line break cannot be part of a header value, so the task reports the token as refused and
  // ends.
  c.token = "bad\r\ntoken";
  auto running = start(c);
  EXPECT_EQ(as<remote::Refused>(running.next()).text, "invalid auth header");
  running.join();
}

TEST_F(Realtime, IncomingMessagesOfTheCanonicalMode) {
  auto c = config();
  // The seq numbers below are built relative to this value, so the test does not depend on how
  // many events the board starts with.
  std::int64_t head = c.canonical->seq;
  auto running = start(c);
  (void)running.next_online();
  // The first ordinal arrives with the connection and has to be taken out before the markers are
  // counted.
  EXPECT_TRUE(std::holds_alternative<remote::IdOrdinal>(running.next()));
  int sentinel = 1000;
  // Nothing else came before the marker.
  const auto nothing_more = [&] {
    send_text({{"type", "id_ordinal"}, {"ordinal", ++sentinel}});
    EXPECT_EQ(as<remote::IdOrdinal>(running.next()).ordinal, static_cast<std::uint64_t>(sentinel));
  };

  // Commits: the own echo is not applied, a second one with a higher number is; old numbers never are.
  running.board->outgoing.push(Commit{doc_commit(1, c.canonical->base_generation)});
  // The own commit comes back as a document update, while its commit message must give no
  // Commands.
  EXPECT_TRUE(std::holds_alternative<remote::DocumentUpdate>(running.next()));
  const Json echo = events().back();
  head = echo["seq"].get<std::int64_t>();
  nothing_more();
  Json again = echo;
  // The higher number gets past the check for old ones. The echo was already used up by the first
  // arrival, so this copy is applied although it has the same id.
  again["seq"] = echo["seq"].get<std::int64_t>() + 100;
  send_text(again);
  EXPECT_EQ(as<remote::Commands>(running.next()).commands.size(), 1U);
  // The same number again is old by now and is dropped.
  send_text(again);
  nothing_more();

  const varkel_base::testing::CapturedLog log("varkel_client", spdlog::level::warn);
  send_text({{"type", "yrs_update"}, {"seq", head + 1}, {"yupdate", "AQID"}});
  // The seq is far below the head + 100 of the last commit and is still accepted: commits and
  // document updates are counted apart.
  const auto update = as<remote::DocumentUpdate>(running.next());
  EXPECT_EQ(update.seq, head + 1);
  EXPECT_EQ(update.update, (std::vector<std::uint8_t>{1, 2, 3}));
  // Five messages that must hand on nothing: a repeated seq, broken base64, a missing seq, a
  // negative ordinal and an unknown type. Only the broken base64 leaves a warning.
  send_text({{"type", "yrs_update"}, {"seq", head + 1}, {"yupdate", "AQID"}});
  send_text({{"type", "yrs_update"}, {"seq", head + 2}, {"yupdate", "AQI"}});
  send_text({{"type", "yrs_update"}, {"yupdate", "AQID"}});
  send_text(Json::parse(R"({"type": "id_ordinal", "ordinal": -3})"));
  send_text({{"type", "unknown"}});
  nothing_more();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"invalid yrs_update base64: not standard base64 with its fill"});

  // Binary frames: 5, 3 and 7 after 4 hand on 5 and 7.
  send_text({{"type", "yrs_update"}, {"seq", head + 4}, {"yupdate", "AQID"}});
  EXPECT_EQ(as<remote::DocumentUpdate>(running.next()).seq, head + 4);
  std::vector<std::uint8_t> frames;
  // The frames are joined into one binary message, so the reader has to split them by their length
  // prefixes. Number 3 is below the 4 already handed on and is skipped without stopping the 7
  // after it.
  for (int k : {5, 3, 7}) {
    const auto f = stream_frame(static_cast<std::uint64_t>(head + k), {static_cast<std::uint8_t>(k)});
    frames.insert(frames.end(), f.begin(), f.end());
  }
  send_binary(frames);
  EXPECT_EQ(as<remote::DocumentUpdate>(running.next()).seq, head + 5);
  EXPECT_EQ(as<remote::DocumentUpdate>(running.next()).seq, head + 7);
  // The prefix announces 40 bytes and only one follows, so there is no complete record to hand on.
  send_binary({0, 0, 0, 40, 1});
  nothing_more();

  // Presence: own, null and missing payloads are dropped; "userId" names the sender too.
  send_text({{"type", "preview"}, {"payload", {{"client_id", c.session_id}}}, {"user_id", "u-x"}});
  send_text({{"type", "preview"}, {"payload", nullptr}, {"user_id", "u-x"}});
  send_text({{"type", "preview"}, {"payload", {{"x", 2}}}, {"userId", "u-y"}});
  send_text({{"type", "cursors"},
             {"users", Json::array({{{"payload", {{"client_id", c.session_id}}}, {"user_id", "a"}},
                                    {{"payload", nullptr}, {"user_id", "b"}},
                                    {{"payload", {{"p", 1}}}, {"user_id", 5}}})}});
  EXPECT_EQ(running.board->presence.pop_wait(), (PresencePair{"u-y", {{"x", 2}}}));
  // In the cursors list the own entry and the null payload are gone. The remaining one has a
  // numeric user_id, which leaves the sender's name empty.
  EXPECT_EQ(running.board->presence.pop_wait(), (PresencePair{"", {{"p", 1}}}));

  send_text({{"type", "sessions_update"}});
  // A message without "users" is read as an empty list and still handed on.
  EXPECT_TRUE(running.next_online().empty());
  send_text({{"type", "sessions_update"},
             {"users", Json::array({{{"user_id", "a"}, {"display_name", 5}, {"username", "x"}},
                                    {{"display_name", "no id"}},
                                    {{"user_id", "b"}, {"username", "bee"}, {"profile_picture_url", "p"}}})}});
  // The username stands in only for a missing display_name: "a" has one of the wrong type and ends
  // up with an empty name, while "b" has none and becomes "bee". The entry without user_id is
  // dropped.
  EXPECT_EQ(running.next_online(), (std::vector<OnlineUser>{{"a", "", std::nullopt}, {"b", "bee", "p"}}));

  send_text({{"type", "resync"}});
  EXPECT_TRUE(std::holds_alternative<remote::Rebootstrap>(running.next()));
  // A resync ends the task by itself, so the outgoing queue need not be closed first.
  running.join();
}

TEST_F(Realtime, PlainModeRecognisesItsEchoesBySession) {
  auto c = config(false);
  auto running = start(c);
  (void)running.next_online();
  EXPECT_TRUE(std::holds_alternative<remote::IdOrdinal>(running.next()));
  const Json payload = {{"actions", Json::array({{{"forward", Json::array({kDespawn})}}})}};
  // The number is well above last_seq, so the first message below can be dropped only for its
  // session and not for being old.
  const std::int64_t seq = c.last_seq + 10;
  send_text({{"type", "commit"}, {"seq", seq}, {"payload", payload}, {"session_id", c.session_id}});
  send_text({{"type", "commit"}, {"seq", seq + 1}, {"payload", payload}, {"session_id", "other"}});
  EXPECT_EQ(as<remote::Commands>(running.next()).commands.size(), 1U);
  // A plain commit goes out as text and is never kept.
  running.board->outgoing.push(Commit{OutgoingCommit{"board_commit", std::nullopt, std::nullopt, payload}});
  send_text({{"type", "id_ordinal"}, {"ordinal", 9}});
  // The marker comes directly after the single Commands item, which shows that the own commit was
  // not handed on as well.
  EXPECT_EQ(as<remote::IdOrdinal>(running.next()).ordinal, 9U);
  EXPECT_FALSE(fs::exists(*c.pending_path));
  running.close_outgoing();
  running.join();
}

TEST_F(Realtime, RefusalsDropTheRefusedCommitAndTheLaterOnes) {
  const std::int64_t generation = info()["generation"];
  struct Case {
    std::string name;
    Json nack;             // nack-next body, or null for a bad second commit
    std::string reason;
    std::optional<std::string> id;
  };
  // The service goes on with the commits after a refused one; the client drops them all
  // the same, and a refusal naming none refuses the oldest, never to be sent again.
  const Case cases[] = {
      {"second of four", nullptr, "commit \"payload\" must be an object", "c-2"},
      {"without id", {{"retryable", false}, {"without_id", true}, {"reason", "no"}}, "no", "c-1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    service.control("DELETE", "/_control/faults");
    auto c = config();
    std::vector<OutgoingCommit> pending{doc_commit(1, generation), doc_commit(2, generation), doc_commit(3, generation),
                                        doc_commit(4, generation)};
    // Both cases run against one service, so the ids must differ. The length of the case name is
    // added: "c-2" becomes "c-2-14" in the first case, and "c-1" becomes "c-1-10" in the second.
    for (auto& commit : pending) commit.client_event_id = fmt::format("{}-{}", *commit.client_event_id, k.name.size());
    if (k.nack.is_null()) {
      // An array in place of an object makes the service itself refuse the second commit, with its
      // own reason text.
      pending[1].payload = Json::array();
    } else {
      service.control("POST", fmt::format("/_control/boards/{}/nack-next", kBoard), k.nack);
    }
    ASSERT_TRUE(save_pending(c.pending_path, pending));
    auto running = start(c);
    // Updates of commits accepted earlier may arrive before the refusal and are passed over.
    RemoteUpdate update = running.next();
    while (!std::holds_alternative<remote::Rejected>(update)) update = running.next();
    const auto& rejected = as<remote::Rejected>(update);
    EXPECT_EQ(rejected.reason, k.reason);
    EXPECT_EQ(rejected.client_event_id, fmt::format("{}-{}", *k.id, k.name.size()));
    running.join();
    // No file remains: the commits after the refused one are dropped too, not kept for the next
    // task.
    EXPECT_FALSE(fs::exists(*c.pending_path));
  }
}

TEST_F(Realtime, ARetryableRefusalReconnectsAndSendsAgain) {
  service.control("POST", fmt::format("/_control/boards/{}/nack-next", kBoard), {{"retryable", true}});
  auto c = config();
  auto running = start(c, {Commit{doc_commit(1, c.canonical->base_generation)}});
  // The commit's own update shows that it was accepted in the end, on the second connection.
  while (!std::holds_alternative<remote::DocumentUpdate>(running.next())) {
  }
  EXPECT_EQ(ws_requests(), 2U);
  // Sending it again must not store it twice.
  EXPECT_EQ(event_ids(), std::vector<std::string>{"c-1"});
  // "retryable" must be the JSON true: a string refuses for good.
  send_text(Json::parse(R"({"type": "nack", "retryable": "true"})"));
  const auto rejected = as<remote::Rejected>(running.next());
  EXPECT_EQ(rejected.reason, "canonical commit rejected");
  // Nothing is waiting for an answer at this point, so a refusal without an id has no oldest
  // commit to name.
  EXPECT_EQ(rejected.client_event_id, std::nullopt);
  running.join();
}

TEST_F(Realtime, OfflineCommitsAreKeptAndSentByTheNextTask) {
  // The fault covers far more attempts than the test makes, so this task never gets a connection.
  fault_ws(503, 1000);
  auto c = config();
  std::vector<Outgoing> commits;
  for (int i = 1; i <= 3; ++i) commits.push_back(Commit{doc_commit(i, c.canonical->base_generation)});
  auto offline = start(c, std::move(commits));
  // Closing the queue does not discard what is in it: the three commits are written to the file
  // before the task ends.
  offline.close_outgoing();
  offline.join();
  EXPECT_EQ(read_pending(*c.pending_path).size(), 3U);
  service.control("DELETE", "/_control/faults");

  // The next load re-sends them; the ack of the first is lost with its connection.
  service.control("POST", fmt::format("/_control/boards/{}/lose-next-ack", kBoard), Json::object());
  auto c2 = config();
  // The second task starts from the first one's cursor and generation, as a board opened from the
  // same state would.
  c2.last_seq = c.last_seq;
  c2.canonical = c.canonical;
  auto online = start(c2);
  int updates = 0;
  while (updates < 3) updates += std::holds_alternative<remote::DocumentUpdate>(online.next()) ? 1 : 0;
  // A commit after them: its update comes back after every earlier ack.
  online.board->outgoing.push(Commit{doc_commit(4, c.canonical->base_generation)});
  while (!std::holds_alternative<remote::DocumentUpdate>(online.next())) {
  }
  // The first commit was stored although its ack was lost. It still appears once, so being sent
  // again did not store it a second time.
  EXPECT_EQ(event_ids(), (std::vector<std::string>{"c-1", "c-2", "c-3", "c-4"}));
  EXPECT_FALSE(fs::exists(*c.pending_path));

  // The service dies mid-stream and comes back on its port: nothing is lost.
  ::kill(service.pid(), SIGKILL);
  // Pushed while the service is down. SIGKILL gives it no chance to close the connection, so the
  // task has to notice the loss by itself and hold the commit until it can connect again.
  online.board->outgoing.push(Commit{doc_commit(5, c.canonical->base_generation)});
  service.restart();
  while (!std::holds_alternative<remote::DocumentUpdate>(online.next())) {
  }
  EXPECT_EQ(event_ids().back(), "c-5");
  online.close_outgoing();
  online.join();
  EXPECT_FALSE(fs::exists(*c.pending_path));
}

TEST_F(Realtime, AFullPendingFileIsPublishedAndACommitBeyondItIsReported) {
  fault_ws(503, 1000);
  auto c = config();
  std::vector<OutgoingCommit> full;
  // This is exactly the limit of the pending file, so one more commit cannot be kept.
  for (int i = 0; i < 1000; ++i) {
    full.push_back(OutgoingCommit{"world_commit", fmt::format("f-{}", i), std::nullopt, Json::object()});
  }
  ASSERT_TRUE(save_pending(c.pending_path, full));
  auto running = start(c, {Commit{doc_commit(1, c.canonical->base_generation)}});
  // With no service to take it and no room to keep it, the new commit is handed back by its id
  // instead of being lost silently.
  const auto rejected = as<remote::Rejected>(running.next());
  EXPECT_EQ(rejected.reason, "more than 1000 pending commits");
  EXPECT_EQ(rejected.client_event_id, "c-1");
  // The published numbers cover the commits found in the file at the start, although none of them
  // was sent.
  EXPECT_EQ(running.board->status->count.load(), 1000U);
  EXPECT_EQ(running.board->status->bytes.load(), fs::file_size(*c.pending_path));
  running.close_outgoing();
  running.join();
  // The rejected commit left no trace in the file, and the older ones keep their content and
  // order.
  EXPECT_EQ(read_pending(*c.pending_path), full);
}

TEST_F(Realtime, PreviewsReachTheOtherConnectionWithTheDisplayName) {
  auto a = start(config());
  auto b = start(config());
  (void)a.next_online();
  (void)b.next_online();
  // Both online lists were awaited first, so the second connection is live before this preview is
  // sent.
  a.board->outgoing.push(Preview{{{"kind", "cursor"}, {"x", 1}}});
  a.board->outgoing.push(Preview{{{"kind", "cursor"}, {"display_name", "Kept"}}});
  // A payload without a display_name arrives with the configured one added, while one that brings
  // its own keeps it.
  EXPECT_EQ(b.board->presence.pop_wait(),
            (PresencePair{"u-anna", {{"kind", "cursor"}, {"x", 1}, {"display_name", "Anna at home"}}}));
  EXPECT_EQ(b.board->presence.pop_wait(), (PresencePair{"u-anna", {{"kind", "cursor"}, {"display_name", "Kept"}}}));
  a.close_outgoing();
  b.close_outgoing();
  a.join();
  b.join();
}

TEST(Wss, ThePeerAndItsHostNameAreVerified) {
  const auto dir = fs::temp_directory_path() / fmt::format("varkel-wss-{}", ::getpid());
  fs::create_directories(dir);
  const std::string d = dir.string();
  const std::string script =
      "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=throwaway-ca "
      "2>/dev/null && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null"
      " && printf 'subjectAltName=IP:127.0.0.1' > san.ext && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
      "-CAcreateserial -out server.pem -days 1 -extfile san.ext 2>/dev/null";
  ASSERT_EQ(std::system(script.c_str()), 0);
  Service service({"--tls", d + "/server.pem", d + "/server.key"});
  // The port follows the last colon, as the scheme and the host come before it.
  const std::string port = service.url().substr(service.url().rfind(':') + 1);
  // Each attempt gets its own io_context. run() returns when the coroutine has finished, so get()
  // has its result ready.
  const auto connect = [](std::string url, std::string ca) {
    boost::asio::io_context context;
    auto done = boost::asio::co_spawn(context, ws_connect(context.get_executor(), std::move(url), std::nullopt,
                                                          WsSettings{2'000ms, 30'000ms, std::size_t{64} << 20, ca}),
                                      boost::asio::use_future);
    context.run();
    return done.get();
  };
  const std::string path = "/boards/b-roadmap/ws?session_id=s";
  // Trusted and named: TLS holds, and the service itself turns the missing sign-in away.
  const auto trusted = connect(fmt::format("wss://127.0.0.1:{}{}", port, path), d + "/ca.pem");
  ASSERT_FALSE(trusted);
  // A refusal with an HTTP status can come only after TLS was set up, so 401 shows that the
  // certificate was accepted.
  EXPECT_EQ(trusted.error().kind, WsError::Kind::Refused);
  EXPECT_EQ(trusted.error().status, 401);
  // Without the throwaway authority the certificate has no known issuer. The attempt fails as
  // Connect, before an HTTP answer.
  const auto unknown = connect(fmt::format("wss://127.0.0.1:{}{}", port, path), "");
  EXPECT_EQ(unknown.error().kind, WsError::Kind::Connect);
  // The authority is known here, but the certificate names only the address and not "localhost",
  // so the host check has to fail it.
  const auto misnamed = connect(fmt::format("wss://localhost:{}{}", port, path), d + "/ca.pem");
  EXPECT_EQ(misnamed.error().kind, WsError::Kind::Connect);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varkel_client::realtime
