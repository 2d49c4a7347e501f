// Board data calls against the local service, with scripted answers where the service's
// own would never show the case.
#include <varkel_client/board_data.hpp>

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/testing/service.hpp>

namespace varkel_client::board_data {
namespace {

using testing::run;
using testing::Service;

// A scripted answer for the next request to the path.
void script(const Service& service, const std::string& path, int status, const std::string& body,
            Json headers = Json::array()) {
  // Faults for one path are used up in the order they were scripted, one per request; the paging
  // test queues three pages this way before its call.
  service.control("POST", "/_control/faults",
                  {{"path", path}, {"status", status}, {"raw_body", body}, {"content_type", "application/json"},
                   {"headers", std::move(headers)}});
}

// Numbers run up from first_seq, so events_page(500, 4001) ends at 4500. With same_seq every event
// carries first_seq, which makes a page that never moves the cursor forward.
std::string events_page(std::size_t count, std::int64_t first_seq, bool same_seq = false) {
  Json page = Json::array();
  for (std::size_t i = 0; i < count; ++i) page.push_back({{"seq", same_seq ? first_seq : first_seq + std::int64_t(i)}});
  return page.dump();
}

// Signs in before each test and hands over a client with a working token. The service is declared
// before the client, so it is destroyed after it and outlives the client's use of it.
class BoardData : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto token = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
    ASSERT_TRUE(token) << message(token.error());
    auto made = BoardClient::create(service.url(), *token);
    ASSERT_TRUE(made);
    client.emplace(std::move(*made));
    // The sign-in has been logged by now. Clearing the log lets the tests read log[0] as their own
    // first request.
    service.control("DELETE", "/_control/requests");
  }
  Service service;
  std::optional<BoardClient> client;
};

TEST_F(BoardData, SnapshotIsConditionalOnItsTagAndAMissingOneIsEmpty) {
  const auto first = run(fetch_snapshot_conditional(*client, "b-roadmap", std::nullopt));
  ASSERT_TRUE(first) << message(first.error());
  const auto& snapshot = std::get<Snapshot>(*first);
  ASSERT_TRUE(snapshot.etag);
  EXPECT_FALSE(snapshot.state["entities"].empty());
  // Sending the tag back turns the same call into a conditional one: the service finds its
  // snapshot unchanged, and the result is the NotModified alternative instead of a snapshot.
  const auto again = run(fetch_snapshot_conditional(*client, "b-roadmap", snapshot.etag));
  ASSERT_TRUE(again && std::holds_alternative<NotModified>(*again));
  const auto log = service.requests();
  EXPECT_TRUE(log[0]["if_none_match"].is_null());
  EXPECT_EQ(log[1]["if_none_match"], *snapshot.etag);

  // A board without a snapshot is no error: the caller gets sequence 0 and an empty entity list,
  // and can start from there.
  const auto none = run(fetch_snapshot_conditional(*client, "b-sketches", std::nullopt));
  ASSERT_TRUE(none);
  EXPECT_EQ(std::get<Snapshot>(*none).seq, 0);
  EXPECT_EQ(std::get<Snapshot>(*none).state, Json::parse(R"({"entities": []})"));

  // A sequence that is not a whole number reads as 0, not as 12, and the state that is absent from
  // the body becomes the empty entity list.
  script(service, "/boards/b-roadmap/snapshots/latest", 200, R"({"seq": 12.5})");
  const auto fractional = run(fetch_snapshot_conditional(*client, "b-roadmap", std::nullopt));
  ASSERT_TRUE(fractional);
  EXPECT_EQ(std::get<Snapshot>(*fractional).seq, 0);
  EXPECT_EQ(std::get<Snapshot>(*fractional).state, Json::parse(R"({"entities": []})"));

  // A server error must stay an error. Read as an empty snapshot, it would make a full board look
  // blank.
  script(service, "/boards/b-roadmap/snapshots/latest", 500, "{}");
  EXPECT_EQ(message(run(fetch_snapshot_conditional(*client, "b-roadmap", std::nullopt)).error()),
            "snapshot failed: HTTP 500 Internal Server Error");
}

// The gap flag says that events between the caller's position and the oldest one the service still
// has are lost. With since 10 the next event is 11: a minimum of 11 loses nothing, a minimum of 12
// means 11 is gone. Since 0 gives no gap even at 50, and an unreadable header counts as no gap.
TEST_F(BoardData, TheGapIsJudgedOnTheFirstPageOnly) {
  struct Case {
    std::int64_t since;
    std::string min_seq;
    bool gap;
  };
  for (const Case& c : {Case{0, "50", false}, Case{10, "11", false}, Case{10, "12", true}, Case{10, "x12", false}}) {
    script(service, "/boards/b-roadmap/events", 200, "[]", Json::array({Json::array({"x-min-event-seq", c.min_seq})}));
    const auto events = run(fetch_all_events_with_gap(*client, "b-roadmap", c.since));
    ASSERT_TRUE(events) << message(events.error());
    EXPECT_EQ(events->gap, c.gap) << c.since << " " << c.min_seq;
    // The pages are empty, so the highest sequence stays where the caller started and does not
    // fall back to 0.
    EXPECT_EQ(events->highest, c.since);
  }
}

TEST_F(BoardData, FullPagesAskForTheNextAndAFullPageThatStandsStillFails) {
  const std::string path = "/boards/b-roadmap/events";
  // A page of 2000 events is as long as the limit asked for, so more may follow and the next
  // request starts at the highest sequence seen: 2000, then 4000. The third page has 500 events,
  // which is short of the limit and ends the paging at 4500.
  script(service, path, 200, events_page(2000, 1));
  script(service, path, 200, events_page(2000, 2001));
  script(service, path, 200, events_page(500, 4001));
  const auto events = run(fetch_all_events_with_gap(*client, "b-roadmap", 0));
  ASSERT_TRUE(events) << message(events.error());
  EXPECT_EQ(events->events.size(), 4500u);
  EXPECT_EQ(events->highest, 4500);
  const auto log = service.requests(path);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1]["query"]["since"], "2000");
  EXPECT_EQ(log[2]["query"]["since"], "4000");
  EXPECT_EQ(log[2]["query"]["limit"], "2000");

  // All 2000 events sit at 10, the position already asked from. The page is full, so another would
  // be due, but the same request would be repeated without end; the call fails instead.
  script(service, path, 200, events_page(2000, 10, true));
  const auto stuck = run(fetch_all_events_with_gap(*client, "b-roadmap", 10));
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().kind, ClientError::Kind::Decode);

  // An object in place of the page ends the paging without events.
  script(service, path, 200, R"({"events": [{"seq": 3}]})");
  const auto object = run(fetch_all_events_with_gap(*client, "b-roadmap", 0));
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->events.empty());
}

TEST_F(BoardData, CanonicalPagesReadTheirHeadersAndA410AsksForAReload) {
  // The service's own numbers are used here, so the page starts at the board's base and must end
  // at its head with nothing left to fetch.
  const auto board = service.control("GET", "/_control/boards/b-roadmap");
  const auto page = run(fetch_canonical_updates_page(*client, "b-roadmap", board["base_seq"], board["generation"]));
  ASSERT_TRUE(page) << message(page.error());
  EXPECT_EQ(page->next_seq, board["head"].get<std::int64_t>());
  EXPECT_FALSE(page->has_more);

  const std::string path = "/boards/b-roadmap/yrs/updates";
  // The status alone decides. The body's error text is ignored, and the message is the fixed one
  // that tells callers to load the board anew.
  script(service, path, 410, R"({"error": "something else"})");
  const auto gone = run(fetch_canonical_updates_page(*client, "b-roadmap", 0, 1));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, ClientError::Kind::Rebootstrap);
  EXPECT_EQ(message(gone.error()), "REBOOTSTRAP_REQUIRED");

  // An empty body is acceptable but a missing next sequence is not, since the caller would not
  // know where to continue.
  script(service, path, 200, "");
  EXPECT_EQ(message(run(fetch_canonical_updates_page(*client, "b-roadmap", 0, 1)).error()),
            "missing/invalid x-next-event-seq header");

  // Neither spelling is taken as a yes, so the paging stops after this page although the headers
  // are otherwise complete.
  for (const char* more : {"True", "1"}) {
    script(service, path, 200, "", Json::array({Json::array({"x-next-event-seq", "7"}), Json::array({"x-has-more", more})}));
    const auto next = run(fetch_canonical_updates_page(*client, "b-roadmap", 0, 1));
    ASSERT_TRUE(next) << message(next.error());
    EXPECT_EQ(next->next_seq, 7);
    EXPECT_FALSE(next->has_more) << more;
  }
}

TEST_F(BoardData, AnUploadStreamsInChunksAndItsKeyIsPresignedOnceWhereverItStands) {
  // 200 * 1024 is 204800 bytes: three chunks of 65536 and a rest of 8192. With the call at 0
  // before the first chunk, that makes the five progress values expected below.
  auto bytes = std::make_shared<request::Bytes>(200 * 1024, std::uint8_t{7});
  std::vector<std::uint64_t> progress;
  const auto stored = run(upload_media(*client, "b-roadmap", {"images", "image", "a b.png", "image/png", bytes},
                                       [&](std::uint64_t sent, std::uint64_t total) {
                                         EXPECT_EQ(total, bytes->size());
                                         progress.push_back(sent);
                                       }));
  ASSERT_TRUE(stored) << message(stored.error());
  EXPECT_EQ(progress, (std::vector<std::uint64_t>{0, 65536, 131072, 196608, 204800}));
  const auto parts = service.requests("/boards/b-roadmap/images")[0]["parts"];
  EXPECT_EQ(parts[0]["name"], "image");
  EXPECT_EQ(parts[0]["size"], 204800);

  const std::string key = (*stored)["object_key"];
  // Nine nodes share the uploaded key. The tenth names it again as its poster and also holds a key
  // the service does not know, which gives eleven mentions of two different keys.
  Json tree = Json::array();
  for (int i = 0; i < 9; ++i) tree.push_back({{"objectKey", key}, {"url", "old"}});
  tree.push_back({{"poster_object_key", key}, {"ObjectKey", "missing/key"}});
  service.control("DELETE", "/_control/requests");
  // The capture has to be in place before the refresh runs, or the warning would pass unseen.
  varkel_base::testing::CapturedLog log("varkel_client", spdlog::level::warn);
  run(refresh_media_urls(*client, "b-roadmap", tree));
  const auto presigns = service.requests("/boards/b-roadmap/files/presign");
  // One request for each different key, not one for each mention.
  ASSERT_EQ(presigns.size(), 2u);
  EXPECT_NE(tree[0]["url"], "old");
  // Both places get the address from the same answer, which also shows that a poster key is
  // written to poster_url and not to url.
  EXPECT_EQ(tree[0]["url"], tree[9]["poster_url"]);
  // The two keys and the new poster_url. The key that could not be presigned leaves no field
  // behind; its failure is a warning in the log and does not stop the refresh of the others.
  EXPECT_EQ(tree[9].size(), 3u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("presign missing/key failed: presign failed: HTTP 404")) << log.lines()[0];

  // No byte buffer at all is uploaded as a part of size 0, and a null progress callback is
  // accepted.
  const auto empty = run(upload_media(*client, "b-roadmap", {"files", "file", "e.txt", "text/plain", {}}, nullptr));
  ASSERT_TRUE(empty) << message(empty.error());
  EXPECT_EQ(service.requests("/boards/b-roadmap/files")[0]["parts"][0]["size"], 0);
}

TEST_F(BoardData, AnUploadFromAFileStreamsItsStatedBytesAndFailsWhenTheFileShrinks) {
  // The process id keeps test processes that run side by side from writing the same file.
  const auto path = std::filesystem::temp_directory_path() / ("varkel-upload-file-" + std::to_string(::getpid()) + ".bin");
  const request::Bytes bytes(200 * 1024, std::uint8_t{9});
  ASSERT_TRUE(varkel_base::file::write_atomically(path, bytes, std::filesystem::perms::owner_all));
  // Each call opens the file anew. The cap equals the file's size, so a file of exactly the cap
  // must still open.
  const auto open = [&] {
    return std::make_shared<const varkel_base::file::ReadableFile>(*varkel_base::file::open_capped(path, bytes.size()));
  };
  std::vector<std::uint64_t> progress;
  // The byte buffer is null and the open file takes its place. The progress steps are the same as
  // for an upload from memory.
  const auto stored = run(upload_media(*client, "b-roadmap", {"video", "video", "v.mp4", "video/mp4", nullptr, open()},
                                       [&](std::uint64_t sent, std::uint64_t) { progress.push_back(sent); }));
  ASSERT_TRUE(stored) << message(stored.error());
  EXPECT_EQ(progress, (std::vector<std::uint64_t>{0, 65536, 131072, 196608, 204800}));
  EXPECT_EQ(service.requests("/boards/b-roadmap/video")[0]["parts"][0]["size"], 204800);

  // Its length was declared when it was opened: a shorter file ends the request.
  const auto opened = open();
  // This shortens the file itself and does not put another in its place, so the handle opened
  // above sees it: 1000 bytes are left of the 204800 stated.
  std::filesystem::resize_file(path, 1000);
  const auto cut = run(upload_media(*client, "b-roadmap", {"video", "video", "v.mp4", "video/mp4", nullptr, opened}, nullptr));
  EXPECT_FALSE(cut);
  std::filesystem::remove(path);
}

TEST_F(BoardData, RefusedUploadsSayWhatTheServiceSaid) {
  struct Case {
    std::string body;
    std::string expected;
  };
  const std::string path = "/boards/b-roadmap/images";
  // A JSON error text is shown by itself and any other body as it came. An empty error text would
  // tell the user nothing, so the raw body is shown there as well.
  for (const Case& c : {Case{R"({"error": "too big"})", "HTTP 413: too big"}, Case{"plain words", "HTTP 413: plain words"},
                        Case{R"({"error": ""})", R"(HTTP 413: {"error": ""})"}}) {
    script(service, path, 413, c.body);
    auto bytes = std::make_shared<request::Bytes>(10, std::uint8_t{1});
    const auto refused = run(upload_media(*client, "b-roadmap", {"images", "image", "a.png", "image/png", bytes}, nullptr));
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()), c.expected);
  }
  // The service's own refusal of a file over its limit.
  service.control("POST", "/_control/settings", {{"upload_limit", 1000}});
  auto big = std::make_shared<request::Bytes>(200 * 1024, std::uint8_t{1});
  const auto over = run(upload_media(*client, "b-roadmap", {"images", "image", "a.png", "image/png", big}, nullptr));
  ASSERT_FALSE(over);
  EXPECT_TRUE(message(over.error()).starts_with("HTTP 413: ")) << message(over.error());
  // A line break in the content type would add a header line to the part. The bytes are over the
  // service's limit too, so the different prefix shows that the part was refused while the request
  // was being built.
  const auto bad_type = run(upload_media(*client, "b-roadmap", {"images", "image", "a.png", "image/png\r\nX: 1", big}, nullptr));
  ASSERT_FALSE(bad_type);
  EXPECT_TRUE(message(bad_type.error()).starts_with("multipart part: ")) << message(bad_type.error());
}

TEST(AssetWalks, KeysPairsAndTheUrlMap) {
  std::set<std::string> keys;
  // Keys are found at any depth and in any letter case, and the name may have something in front,
  // as in sourceObjectKey. Left out are k5, whose name starts with another letter, the empty
  // value, and the plain "key".
  collect_object_keys(Json::parse(R"({"a": [{"ObjectKey": "k1", "x": {"poster_object_key": "k2"}}],
                                     "sourceObjectKey": "k3", "OBJECT_KEY": "k4", "ÖBJECTKEY": "k5",
                                     "objectKey": "", "key": "k6"})"),
                      keys);
  EXPECT_EQ(keys, (std::set<std::string>{"k1", "k2", "k3", "k4"}));
  std::set<std::string> unicode;
  // Full lower-casing: the Kelvin sign folds to "k".
  collect_object_keys(Json::parse("{\"object\xe2\x84\xaa" "ey\": \"k7\"}"), unicode);
  EXPECT_EQ(unicode, (std::set<std::string>{"k7"}));

  Json tree = Json::parse(R"([{"objectKey": "k", "url": "old"}, {"ObjectKey": "k"}, {"poster_object_key": "k"}])");
  // An existing url is replaced, and a poster key gains a poster_url that was not there. The
  // second object has a key but no url, and it does not get one.
  rewrite_media_urls(tree, {{"k", "new"}});
  EXPECT_EQ(tree, Json::parse(R"([{"objectKey": "k", "url": "new"}, {"ObjectKey": "k"},
                                  {"poster_object_key": "k", "poster_url": "new"}])"));
}

}  // namespace
}  // namespace varkel_client::board_data
