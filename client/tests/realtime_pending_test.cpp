// The pending-commit file and the commit messages, without a service.
#include <varkel_client/realtime/pending.hpp>

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_client/realtime/base64.hpp>

namespace varkel_client::realtime {
namespace {

namespace fs = std::filesystem;

// The number appears in both the id and the payload, so a swapped or lost commit shows up when
// whole queues are compared.
OutgoingCommit commit(int n, std::optional<ClientYrsEnvelope> yrs = std::nullopt) {
  return OutgoingCommit{"world_commit", fmt::format("id-{}", n), std::move(yrs), Json{{"actions", Json::array()}, {"n", n}}};
}

// The values are given by position. The array form in the reader test repeats them in the same
// order, so a change here must be made there too.
ClientYrsEnvelope envelope(std::string update_b64) {
  return ClientYrsEnvelope{"yrs-v1", 1, 2, 1, 7, 42, std::move(update_b64)};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The "pending" folder is deliberately not created in SetUp: a save has to make the missing
// folders itself.
class PendingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per process: cases run side by side, each in its own.
    dir = fs::temp_directory_path() / fmt::format("varkel-pending-{}", ::getpid());
    // Process ids are reused, so leftovers of an earlier run may still lie under this name.
    fs::remove_all(dir);
    path = dir / "pending" / "b1.json";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  fs::path path;
};

TEST_F(PendingFile, LimitsEmptyQueuesAndMissingLocations) {
  std::vector<OutgoingCommit> queue;
  // A thousand commits are the most a file may hold. This save must pass, and the one with commit
  // 1000 added must fail.
  for (int i = 0; i < 1000; ++i) queue.push_back(commit(i));
  ASSERT_TRUE(save_pending(path, queue));
  const std::string thousand = read_text(path);
  EXPECT_EQ(read_pending(path).size(), 1000U);

  queue.push_back(commit(1000));
  EXPECT_EQ(save_pending(path, queue).error().kind, PendingError::Kind::TooMany);
  // Both refused saves leave the earlier file as it was, byte for byte.
  EXPECT_EQ(read_text(path), thousand);

  std::vector<OutgoingCommit> huge{commit(0)};
  // The blob alone is as long as the limit, so with the JSON around it a single commit is already
  // too large.
  huge[0].payload["blob"] = std::string(kMaxPendingBytes, 'x');
  EXPECT_EQ(save_pending(path, huge).error().kind, PendingError::Kind::TooLarge);
  EXPECT_EQ(read_text(path), thousand);

  // Saving an empty queue removes the file instead of writing "[]", and reports zero bytes. Doing
  // it again with no file present is no error.
  EXPECT_EQ(save_pending(path, {}), 0U);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(save_pending(path, {}), 0U);  // no file to remove

  EXPECT_EQ(save_pending(std::nullopt, {}), 0U);
  // The queue still holds 1001 commits, yet the error is NoLocation and not TooMany: the missing
  // path is noticed before the count.
  EXPECT_EQ(save_pending(std::nullopt, queue).error().kind, PendingError::Kind::NoLocation);
}

TEST_F(PendingFile, ItsFoldersAreTheUsersAlone) {
  const auto deep = dir / "pending" / "service" / "u-anna" / "b1.json";
  const auto one = commit(1);
  // A span over the single object saves building a vector for it.
  ASSERT_TRUE(save_pending(deep, std::span(&one, 1)));
  // The walk climbs from the file's folder up to and including dir, and stops before the shared
  // temporary folder, whose permissions are not the client's concern.
  for (auto folder = deep.parent_path(); folder != dir.parent_path(); folder = folder.parent_path()) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
  // The file itself ends up with mode 0600.
  EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PendingFile, AFailedWriteKeepsTheLastGoodFileAndAStaleTemporaryIsHarmless) {
  const std::vector<OutgoingCommit> one{commit(1)};
  ASSERT_TRUE(save_pending(path, one));
  // A crash between the write and the rename left this behind.
  std::ofstream(dir / "pending" / "b1.tmp") << "[{\"half";
  const std::vector<OutgoingCommit> two{commit(1), commit(2)};
  // The leftover must neither block this save nor mix into its result, so the file afterwards
  // reads as exactly the two commits.
  ASSERT_TRUE(save_pending(path, two));
  EXPECT_EQ(read_pending(path), two);

  // A folder where the file should be: refused, and the folder stays.
  const auto blocked = dir / "pending" / "b2.json";
  fs::create_directories(blocked);
  // The target is a folder, so the write cannot be completed, and the error kind is Write, not one
  // of the limit errors.
  EXPECT_EQ(save_pending(blocked, one).error().kind, PendingError::Kind::Write);
  EXPECT_TRUE(fs::is_directory(blocked));
}

TEST_F(PendingFile, TheFileIsTheCompactTextOfItsRecordsAndReadsBackTheSame) {
  // The payload mixes what tends to change on the way through a file: a two-byte UTF-8 letter, a
  // quote, a line break and a null. The second commit has neither an id nor an envelope.
  const std::vector<OutgoingCommit> queue = {
      {"world_commit", "e1", envelope("AQID"), Json{{"b", Json::array({1, "\xC3\xA9\"\n"})}, {"a", nullptr}}},
      {"note", std::nullopt, std::nullopt, "text"}};
  const std::string text = pending_text(queue);
  // Parsing and dumping again gives the same text, so the writer adds no spacing and uses the
  // serializer's own key order.
  EXPECT_EQ(text, varkel_base::json::dump(*varkel_base::json::parse(text)));
  ASSERT_TRUE(save_pending(path, queue));
  EXPECT_EQ(read_text(path), text);
  EXPECT_EQ(read_pending(path), queue);
}

// The queue the task keeps: each commit's text made once, the file the same bytes as from the
// commits themselves, and the same limits.
TEST_F(PendingFile, EntriesWriteTheSameFileUnderTheSameLimits) {
  std::vector<OutgoingCommit> commits{commit(1, envelope("AQID")), commit(2), {"note", std::nullopt, std::nullopt, "é"}};
  std::vector<PendingEntry> entries;
  for (const auto& c : commits) entries.push_back(pending_entry(c));
  const auto bytes = save_pending_entries(path, entries);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(read_text(path), pending_text(commits));
  // The size returned by the save, the size computed from the entries and the file agree, so the
  // computed size can be relied on without writing.
  EXPECT_EQ(*bytes, pending_bytes(entries));
  EXPECT_EQ(read_pending(path), commits);

  std::vector<PendingEntry> many(1001, entries[1]);
  EXPECT_EQ(save_pending_entries(path, many).error().kind, PendingError::Kind::TooMany);
  // Back at 1000 entries the count limit is met, so only the size can refuse the next save.
  many.resize(1000);
  // The limit is checked on the stored text, so filler that is not JSON is enough to exceed it.
  many[0].text = std::string(kMaxPendingBytes, 'x');
  EXPECT_EQ(save_pending_entries(path, many).error().kind, PendingError::Kind::TooLarge);
  EXPECT_EQ(read_text(path), pending_text(commits));

  EXPECT_EQ(save_pending_entries(path, std::span<const PendingEntry>{}), 0U);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(save_pending_entries(std::nullopt, entries).error().kind, PendingError::Kind::NoLocation);
}

// The elements run from useless to complete. Damage to an optional part costs only that part,
// while a missing event_type or payload costs the whole element.
TEST_F(PendingFile, ReaderSkipsBadElementsAndKeepsCommitsWithBadEnvelopes) {
  fs::create_directories(path.parent_path());
  const Json full = envelope_to_json(envelope("AQID"));
  Json no_observed = full;
  no_observed.erase("observed_seq");
  const Json array_form = Json::array({"yrs-v1", 1, 2, 1, 7, 42, "AQID"});
  const Json file = Json::array({
      {{"payload", Json::object()}},                                         // no event_type: skipped
      {{"event_type", "world_commit"}},                                      // no payload: skipped
      {{"event_type", "a"}, {"payload", nullptr}, {"client_event_id", 5}, {"yrs", nullptr}},
      {{"event_type", "b"}, {"payload", 1}, {"client_event_id", "x"}, {"yrs", no_observed}},
      {{"event_type", "c"}, {"payload", 2}, {"yrs", array_form}},
      {{"event_type", "d"}, {"payload", 3}, {"yrs", full}},
  });
  // The file is written directly, as save_pending could not produce such elements.
  std::ofstream(path) << file.dump();
  const auto queue = read_pending(path);
  ASSERT_EQ(queue.size(), 4U);
  // A null payload still counts as present, because what matters is the key. The numeric id is
  // read as no id.
  EXPECT_EQ(queue[0], (OutgoingCommit{"a", std::nullopt, std::nullopt, nullptr}));
  // An envelope lacking one field is dropped whole, but its commit is kept and goes on without it.
  EXPECT_EQ(queue[1], (OutgoingCommit{"b", "x", std::nullopt, 1}));
  // An envelope is read from a plain array of its values as well as from an object with named
  // fields.
  EXPECT_EQ(queue[2].yrs, envelope("AQID"));
  EXPECT_EQ(queue[3].yrs, envelope("AQID"));

  // Valid JSON that is not an array, broken text and an empty file all read as an empty queue, the
  // same as a missing file, so a caller cannot tell them apart.
  for (const std::string text : {"{\"event_type\": \"a\", \"payload\": 1}", "not json", ""}) {
    std::ofstream(path) << text;
    EXPECT_TRUE(read_pending(path).empty()) << text;
  }
  EXPECT_TRUE(read_pending(dir / "missing.json").empty());
}

TEST(CommitMessage, CarriesTheCommitAndGoesBinaryOnlyWithAWellFormedUpdate) {
  const auto plain = commit_message(OutgoingCommit{"board_commit", std::nullopt, std::nullopt, {{"a", 1}}}, "s-1");
  // An absent id and an absent envelope are written as null, not left out of the message.
  EXPECT_EQ(plain, Json::parse(R"({"type": "commit", "event_type": "board_commit", "payload": {"a": 1},
                                   "client_event_id": null, "session_id": "s-1", "yrs": null})"));
  EXPECT_FALSE(binary_commit_frame(plain));
  // In turn: nothing to send, a length that is not a multiple of four, a fill character in the
  // middle, and a character outside the alphabet. Each leaves the commit without a binary frame.
  for (const std::string b64 : {"", "AQI", "AQ=D", "A*ID"}) {
    EXPECT_FALSE(binary_commit_frame(commit_message(commit(1, envelope(b64)), "s"))) << b64;
  }

  const auto message = commit_message(commit(1, envelope(base64_encode(std::vector<std::uint8_t>{9, 8, 7}))), "s");
  const auto frame = binary_commit_frame(message);
  ASSERT_TRUE(frame);
  // The update travels as raw bytes behind the JSON, so the text inside the frame has update_b64
  // emptied. The frame is thus 4 length bytes, the text, and the 3 bytes 9, 8, 7.
  Json emptied = message;
  emptied["yrs"]["update_b64"] = "";
  const std::string text = varkel_base::json::dump(emptied);
  ASSERT_EQ(frame->size(), 4 + text.size() + 3);
  EXPECT_EQ(std::string(frame->begin() + 4, frame->end() - 3), text);
  EXPECT_EQ(std::vector<std::uint8_t>(frame->end() - 3, frame->end()), (std::vector<std::uint8_t>{9, 8, 7}));

  // The length prefix is big-endian: a 300-byte JSON text starts the frame with 00 00 01 2C.
  Json sized = message;
  sized["payload"]["pad"] = "";
  Json unpadded = sized;
  unpadded["yrs"]["update_b64"] = "";
  // With an empty pad the emptied text has some length L, so 300 - L letters bring it to exactly
  // 300, which is 0x012C. L must stay below 300, as the subtraction is unsigned and would wrap.
  sized["payload"]["pad"] = std::string(300 - varkel_base::json::dump(unpadded).size(), 'p');
  Json sized_emptied = sized;
  sized_emptied["yrs"]["update_b64"] = "";
  ASSERT_EQ(varkel_base::json::dump(sized_emptied).size(), 300U);
  const auto sized_frame = binary_commit_frame(sized);
  ASSERT_TRUE(sized_frame);
  EXPECT_EQ(std::vector<std::uint8_t>(sized_frame->begin(), sized_frame->begin() + 4),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x2C}));
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotStandard) {
  // Lengths 0 to 6 cover each remainder modulo 3, and so texts with no fill, one and two fill
  // characters.
  for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << text;
  }
  // The bits split into 62, 63 and 60, which are "+", "/" and "8", the first two being the
  // characters in which the standard alphabet differs from the URL one.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xfb, 0xff}), "+/8=");
  // "Zh==" has correct fill, but the unused low bits of "h" are not zero, so a second text would
  // stand for the same byte. The others have missing or excess fill, a line break, or the URL
  // alphabet.
  for (const std::string bad : {"Zg", "Zg=", "Zh==", "Z===", "Zm9v\n", "-_8="}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(CommandsFromEvents, ReadsForwardListsAndOneBadCommandDiscardsTheCall) {
  // The entity is 2^32 + 1, so a reader that cut it to 32 bits would lose the upper half.
  const Json spawn = {{"type", "despawn"}, {"entity", 4294967297ULL}};
  const Json event = {{"payload", {{"actions", Json::array({{{"forward", Json::array({spawn})}, {"inverse", Json::array()}}})}}}};
  const Json no_actions = {{"payload", {{"x", 1}}}};
  // The command is read on its own first, so a change in its JSON form is reported here and not as
  // a wrong count below.
  const auto probe = varkel_core::world_command::from_json(spawn);
  ASSERT_TRUE(probe) << varkel_core::tagged_json::to_string(probe.error());
  // Each of the two events gives one command, and the one without actions is passed over without
  // spoiling the call.
  EXPECT_EQ(commands_from_events(std::vector<Json>{event, no_actions, event}).size(), 2U);
  EXPECT_TRUE(commands_from_events(std::vector<Json>{no_actions}).empty());

  const varkel_base::testing::CapturedLog log("varkel_client", spdlog::level::warn);
  const Json bad = {{"payload", {{"actions", Json::array({{{"forward", Json::array({{{"type", "Nope"}}})}}})}}}};
  // The good event comes first and its command is thrown away too: the caller gets the commands of
  // all events or none.
  EXPECT_TRUE(commands_from_events(std::vector<Json>{event, bad}).empty());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with("commands_from_events: deserialize failed: ")) << lines[0];
}

}  // namespace
}  // namespace varkel_client::realtime
