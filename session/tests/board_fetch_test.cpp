// A board's fetch against the local service: the snapshot cache's three ways, the record's
// defaults, the document base, the headless modes and the module's state.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/snapshot_cache.hpp>

namespace {

namespace fs = std::filesystem;
using varkel_base::json::Json;
using varkel_client::testing::run;
using varkel_session::board_fetch::fetch_board_data;
using varkel_session::board_fetch::fetch_state;
using varkel_session::board_state::BoardState;
using varkel_session::fetched::FetchPath;

// Filled by position: session file, token file, pending folder, snapshots folder. All four lie
// under the given directory, so removing that one directory clears whatever a test wrote.
varkel_client::platform::Paths folders(const fs::path& dir) {
  return {dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"};
}

Json read_json(const fs::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

// Each test gets its own service and an empty folder, and starts signed in. Tests that need
// another state replace the sign-in with set_auth.
class BoardFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir);
    state.set_auth(sign_in("anna@example.test", "anna-dev-password", "u-anna"));
  }
  // The environment belongs to the whole process, so a variable left set by a headless test would
  // change the fetches of the tests after it.
  void TearDown() override {
    for (const char* name : {"VARKEL_API", "VARKEL_EMAIL", "VARKEL_PASSWORD", "VARKEL_SNAPSHOT"}) ::unsetenv(name);
    fs::remove_all(dir);
  }
  // The token comes from a real login, but the user id is passed through as given. That lets a
  // test sign in with an empty id and see how the fetch copes with not knowing the user.
  varkel_session::board_state::Auth sign_in(const std::string& email, const std::string& password, const std::string& user) {
    auto client = varkel_client::BoardClient::create(service.url());
    EXPECT_TRUE(client.has_value());
    const auto login = run(varkel_client::auth::login(*client, email, password));
    EXPECT_TRUE(login.has_value());
    return {service.url(), client->token(), user};
  }
  auto fetch(const std::string& board = "b-roadmap") { return run(fetch_state(state, board)); }
  // Asks the cache itself for the path rather than spelling it out, so the tests hold whatever the
  // file naming is. The optional has a value here because folders are given.
  fs::path cache_file(const std::string& board = "b-roadmap") const {
    return *varkel_session::snapshot_cache::snapshot_cache_path(folders(dir), service.url(), board);
  }
  // Makes the service answer the path with the given status. Keys such as body, headers or method
  // come in through extra, while path and status are written last and win over the same keys
  // there.
  void fault(const std::string& path, int status, Json extra = Json::object()) {
    extra["path"] = path;
    extra["status"] = status;
    service.control("POST", "/_control/faults", extra);
  }

  varkel_client::testing::Service service;
  fs::path dir = fs::temp_directory_path() / ("varkel-fetch-" + std::to_string(::getpid()));
  // Declared after dir, because its paths are made from dir as the fixture is built.
  BoardState state{folders(dir)};
};

// Three fetches of one board, each building on the file the one before left: none yet, then a
// current one, then an outdated one.
TEST_F(BoardFetch, ColdWritesTheCacheThenAHitConfirmsItThenANewSnapshotIsStale) {
  const auto cold = fetch();
  ASSERT_TRUE(cold.has_value()) << varkel_base::message(cold.error());
  EXPECT_EQ(cold->path, FetchPath::Cold);
  EXPECT_EQ(cold->state["entities"].size(), 3u);
  const Json file = read_json(cache_file());
  EXPECT_TRUE(file["etag"].is_string());
  EXPECT_EQ(file["state"], cold->state);
  ASSERT_TRUE(cold->realtime && cold->canonical);
  EXPECT_TRUE(cold->canonical->yrs_authority_v1);
  EXPECT_EQ(cold->realtime->user_id, "u-anna");
  // Kept to show below that a confirmed cache is not written again, which comparing the contents
  // alone would not reveal.
  const auto written = fs::last_write_time(cache_file());

  // Empties the request log, so what is read after the next fetch belongs to that fetch alone.
  service.control("DELETE", "/_control/requests");
  const auto hit = fetch();
  ASSERT_TRUE(hit.has_value()) << varkel_base::message(hit.error());
  EXPECT_EQ(hit->path, FetchPath::Hit);
  EXPECT_EQ(hit->state, cold->state);
  EXPECT_EQ(fs::last_write_time(cache_file()), written);
  // One stage of three before the view and the document base: snapshot (confirmed), board, events.
  const Json log = service.requests();
  std::vector<std::string> before_base;
  for (const auto& entry : log) {
    // The first request of the later stage ends the collection; what was logged before it is the
    // first stage.
    if (entry["path"] == "/boards/b-roadmap/yrs/base" || entry["path"] == "/boards/b-roadmap/view") break;
    before_base.push_back(entry["path"].get<std::string>());
    if (entry["path"] == "/boards/b-roadmap/snapshots/latest") {
      // The tag stored in the cache file goes out with the request, and the 304 it earns is what
      // makes this fetch a hit.
      EXPECT_EQ(entry["if_none_match"], file["etag"]);
      EXPECT_EQ(entry["status"], 304);
    }
  }
  // Requests of one stage may reach the service in any order, so they are compared sorted.
  std::sort(before_base.begin(), before_base.end());
  EXPECT_EQ(before_base, (std::vector<std::string>{"/boards/b-roadmap", "/boards/b-roadmap/events",
                                                   "/boards/b-roadmap/snapshots/latest"}));

  // Five more entities and a snapshot holding them: the seed's 3 and these 5 give the 8 expected
  // below, and the old tag no longer matches.
  const Json generated = service.control("POST", "/_control/boards/b-roadmap/generate", {{"entities", 5}, {"snapshot", true}});
  const auto stale = fetch();
  ASSERT_TRUE(stale.has_value()) << varkel_base::message(stale.error());
  EXPECT_EQ(stale->path, FetchPath::Stale);
  EXPECT_EQ(stale->state["entities"].size(), 8u);
  EXPECT_EQ(read_json(cache_file())["seq"], generated["seq"]);
  // The live connection continues from the new snapshot's sequence, not from that of the outdated
  // file.
  EXPECT_EQ(stale->realtime->since, generated["seq"].get<std::int64_t>());
}

// A 404 for the snapshot is an answer, not a failure: the board counts as having no entities, and
// the three in the cache are not used in their place.
TEST_F(BoardFetch, AMissingSnapshotWithACacheIsStaleAtZeroAndLeavesTheCache) {
  ASSERT_TRUE(fetch().has_value());
  const Json file = read_json(cache_file());
  fault("/boards/b-roadmap/snapshots/latest", 404);
  const auto stale = fetch();
  ASSERT_TRUE(stale.has_value()) << varkel_base::message(stale.error());
  EXPECT_EQ(stale->path, FetchPath::Stale);
  EXPECT_EQ(stale->state, Json({{"entities", Json::array()}}));
  // The file is compared whole, so neither the empty state nor a changed tag may have been written
  // over it.
  EXPECT_EQ(read_json(cache_file()), file);
}

// Unlike a 404, a 500 says nothing about the board, so the fetch fails rather than showing a
// cached state that may be outdated.
TEST_F(BoardFetch, AFailedSnapshotFailsTheFetchWithOrWithoutACache) {
  fault("/boards/b-roadmap/snapshots/latest", 500);
  const auto cold = fetch();
  ASSERT_FALSE(cold.has_value());
  // rfind with position 0 finds the text only at the very start, so this tests for a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(varkel_base::message(cold.error()).rfind("snapshot failed: HTTP 500", 0), 0u) << varkel_base::message(cold.error());
  // The fault was used up by the fetch before, so this one succeeds and leaves the cache that the
  // second half needs.
  ASSERT_TRUE(fetch().has_value());
  fault("/boards/b-roadmap/snapshots/latest", 500);
  EXPECT_FALSE(fetch().has_value());
  // The service gone: a transport failure, the cache notwithstanding.
  service.stop();
  const auto gone = fetch();
  ASSERT_FALSE(gone.has_value());
  EXPECT_NE(varkel_base::message(gone.error()).find("request"), std::string::npos) << varkel_base::message(gone.error());
}

// The fetch fails as a whole, yet the snapshot it had already received stays on disk. The folder
// starts empty for each test, so the file can only come from this fetch.
TEST_F(BoardFetch, ANewSnapshotIsCachedBeforeItsEventsFail) {
  fault("/boards/b-roadmap/events", 500);
  const auto result = fetch();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(varkel_base::message(result.error()).rfind("events", 0), 0u) << varkel_base::message(result.error());
  EXPECT_TRUE(fs::exists(cache_file()));
}

// The settings are not worth failing a fetch for: with a 500 for the record the board still opens,
// on defaults, and record_read tells the two situations apart.
TEST_F(BoardFetch, TheBoardRecordGivesTheSettingsOrTheirDefaults) {
  struct Case {
    int status;
    Json body;
    std::string grid, background, title;
    bool read;
  };
  // An empty string is treated differently by field: the grid type stays empty, while an empty
  // background or title gives way to its default.
  const Case cases[] = {
      {500, nullptr, "lines", "#f5f5f5", "Без названия", false},
      {200, {{"grid_type", ""}, {"background_color", ""}, {"title", ""}, {"owner_id", "u-x"}}, "", "#f5f5f5", "Без названия",
       true},
      {200, {{"grid_type", "dots"}, {"background_color", "#000"}, {"title", "T"}}, "dots", "#000", "T", true},
  };
  for (const auto& c : cases) {
    Json extra = Json::object();
    // A case without a body leaves the key out altogether, so the fault carries the status only.
    if (!c.body.is_null()) extra["body"] = c.body;
    fault("/boards/b-roadmap", c.status, extra);
    const auto result = fetch();
    ASSERT_TRUE(result.has_value()) << varkel_base::message(result.error());
    EXPECT_EQ(result->grid_type, c.grid);
    EXPECT_EQ(result->background_color, c.background);
    EXPECT_EQ(result->title, c.title);
    EXPECT_EQ(result->record_read, c.read);
  }
}

// The view is taken whole or not at all: one number out of range, or one missing, discards the
// other two as well.
TEST_F(BoardFetch, ASavedViewIsReadAsFloatsAndOneBeyondTheirRangeIsNone) {
  using varkel_session::fetched::SavedView;
  struct Case {
    Json body;
    std::optional<SavedView> view;
  };
  // The largest float is about 3.4028e38, so -3.4e38 is kept while 1e39 is already too large.
  const Case cases[] = {
      {{{"x", 10.5}, {"y", -20}, {"zoom", 2}}, SavedView{10.5f, -20.0f, 2.0f}},
      {{{"x", 0}, {"y", -3.4e38}, {"zoom", 1}}, SavedView{0.0f, -3.4e38f, 1.0f}},
      // Numbers the service keeps as they are, which a float cannot hold.
      {{{"x", 1e300}, {"y", 0}, {"zoom", 1}}, std::nullopt},
      {{{"x", 0}, {"y", 0}, {"zoom", 1e39}}, std::nullopt},
      {{{"x", 0}, {"y", 0}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    // Limited to GET, so a request to the same path by another method is not answered by this
    // fault.
    fault("/boards/b-roadmap/view", 200, {{"method", "GET"}, {"body", c.body}});
    const auto result = fetch();
    ASSERT_TRUE(result.has_value()) << varkel_base::message(result.error());
    // Asserted rather than expected, because the lines below read the result's view whenever the
    // case has one.
    ASSERT_EQ(result->view.has_value(), c.view.has_value());
    if (!c.view) continue;
    EXPECT_EQ(result->view->x, c.view->x);
    EXPECT_EQ(result->view->y, c.view->y);
    EXPECT_EQ(result->view->zoom, c.view->zoom);
  }
}

TEST_F(BoardFetch, TheDocumentBaseNeedsItsGenerationAndReadsItsFlagsExactly) {
  // The answer is a 200 with a sequence header but no generation header, so the fetch has to
  // refuse it on the headers.
  fault("/boards/b-roadmap/yrs/base", 200, {{"raw_body", ""}, {"headers", Json::array({Json::array({"x-base-seq", "0"})})}});
  const auto missing = fetch();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(varkel_base::message(missing.error()), "canonical yrs unavailable for b-roadmap: missing/invalid x-base-generation header");

  // The fault on the base is used up, so this fetch gets past it and meets the 410 on the updates.
  // Both failures carry the same prefix with the board's id.
  fault("/boards/b-roadmap/yrs/updates", 410);
  const auto gone = fetch();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(varkel_base::message(gone.error()), "canonical yrs unavailable for b-roadmap: REBOOTSTRAP_REQUIRED");
}

TEST_F(BoardFetch, AKeyOnlyInTheDocumentIsPresigned) {
  // The document gains the key; the snapshot and the events know nothing of it.
  service.control("POST", "/_control/boards/b-roadmap/generate",
                  {{"entities", 1}, {"record", {{"type", "picture"}, {"objectKey", "boards/doc-only.png"}, {"url", "stale"}}}});
  // The address in this answer differs from the record's own url, so the check at the end can tell
  // which of the two was taken.
  fault("/boards/b-roadmap/files/presign", 200, {{"body", {{"url", "https://files.test/doc-only"}}}});
  const auto result = fetch();
  ASSERT_TRUE(result.has_value()) << varkel_base::message(result.error());
  // Shows that the key really is absent from the fetched state; otherwise the presign request
  // could have been prompted by that state and would prove nothing about the document.
  EXPECT_EQ(result->state.dump().find("doc-only"), std::string::npos);
  const Json presigns = service.requests("/boards/b-roadmap/files/presign");
  ASSERT_EQ(presigns.size(), 1u);
  EXPECT_EQ(presigns[0]["query"]["key"], "boards/doc-only.png");
  const auto url = result->asset_urls.find("boards/doc-only.png");
  ASSERT_NE(url, result->asset_urls.end());
  EXPECT_EQ(url->second, "https://files.test/doc-only");
}

// With nobody signed in, the fetch turns to the environment. The variables are added one at a
// time, so each message names the next one needed.
TEST_F(BoardFetch, HeadlessReadsAFileOrSignsInFromTheEnvironment) {
  state.set_auth(std::nullopt);
  EXPECT_EQ(varkel_base::message(fetch().error()), "set VARKEL_BOARD_ID (+API/EMAIL/PASSWORD) or VARKEL_SNAPSHOT");

  const Json bare = {{"entities", Json::array({{{"id", 1}}})}};
  // The file may hold the state itself or an object with the state under "state"; both must give
  // the same result.
  for (const Json& content : {bare, Json{{"state", bare}}}) {
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before the fetch reads it.
    std::ofstream(dir / "board.json") << content.dump();
    ::setenv("VARKEL_SNAPSHOT", (dir / "board.json").c_str(), 1);
    const auto file = fetch();
    ASSERT_TRUE(file.has_value()) << varkel_base::message(file.error());
    EXPECT_EQ(file->path, FetchPath::File);
    EXPECT_EQ(file->state, bare);
    // A board read from a file has no service behind it, so there is nothing to connect to and no
    // document.
    EXPECT_FALSE(file->realtime || file->canonical);
  }

  ::setenv("VARKEL_API", service.url().c_str(), 1);
  // VARKEL_SNAPSHOT is still set at this point, so this also shows that VARKEL_API goes before it.
  EXPECT_EQ(varkel_base::message(fetch().error()), "VARKEL_EMAIL not set");
  ::setenv("VARKEL_EMAIL", "anna@example.test", 1);
  EXPECT_EQ(varkel_base::message(fetch().error()), "VARKEL_PASSWORD not set");
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  const auto signed_in = fetch();
  ASSERT_TRUE(signed_in.has_value()) << varkel_base::message(signed_in.error());
  EXPECT_EQ(signed_in->realtime->api_base, service.url());
  EXPECT_EQ(signed_in->realtime->user_id, "u-anna");
  // Signing in from the environment serves this fetch only and is not stored as the application's
  // own sign-in.
  EXPECT_FALSE(state.auth().has_value());
}

TEST_F(BoardFetch, AnUnknownUserIsAskedOfTheServiceAndWithoutAnAnswerNothingIsFetched) {
  state.set_auth(sign_in("anna@example.test", "anna-dev-password", ""));
  const auto asked = fetch();
  ASSERT_TRUE(asked.has_value()) << varkel_base::message(asked.error());
  EXPECT_EQ(asked->realtime->user_id, "u-anna");

  // Sets the fault, clears the log, fetches, and then requires that /me was the only path asked
  // for: no board data is requested before the user is known.
  const auto no_answer = [&](const Json& fault) {
    service.control("POST", "/_control/faults", fault);
    service.control("DELETE", "/_control/requests");
    const auto refused = fetch();
    // error() may be read only when there is no value, so a fetch that wrongly succeeds is
    // compared as an empty string instead.
    EXPECT_EQ(refused ? std::string() : varkel_base::message(refused.error()), "the signed-in user is unknown") << fault.dump();
    for (const auto& request : service.requests()) EXPECT_EQ(request["path"], "/me") << fault.dump();
  };
  no_answer({{"path", "/me"}, {"status", 503}});
  // A 200 is not enough: the id "..", taken as a folder name, would lead out of the user's folder,
  // so it counts as no answer.
  no_answer({{"path", "/me"}, {"status", 200}, {"body", {{"id", ".."}}}});
  state.set_auth(std::nullopt);
  ::setenv("VARKEL_API", service.url().c_str(), 1);
  ::setenv("VARKEL_EMAIL", "anna@example.test", 1);
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  // The environment's sign-in is held to the same rule: a login that works does not help while /me
  // gives no user.
  service.control("POST", "/_control/faults", {{"path", "/me"}, {"status", 503}});
  EXPECT_EQ(varkel_base::message(fetch().error()), "the signed-in user is unknown");
}

// Walks the task through its states in turn: record present, fetch under way, repeated failure,
// recovery.
TEST_F(BoardFetch, TheTaskKeepsTheRecordOrTheFailureAndDoesNothingTwice) {
  run(fetch_board_data(state, "b-roadmap"));
  ASSERT_TRUE(state.has_fetched("b-roadmap"));
  service.control("DELETE", "/_control/requests");
  run(fetch_board_data(state, "b-roadmap"));
  EXPECT_TRUE(service.requests().empty());
  // Takes the record out, since with one present the task would return early and the steps below
  // would test nothing.
  ASSERT_TRUE(state.take_fetched("b-roadmap").has_value());

  // Plays a second caller whose fetch is already under way; the task then returns without a
  // request. The matching end_fetch is needed, or the runs below would be turned away too.
  ASSERT_TRUE(state.begin_fetch("b-roadmap"));
  run(fetch_board_data(state, "b-roadmap"));
  EXPECT_TRUE(service.requests().empty());
  state.end_fetch("b-roadmap");

  service.stop();
  std::vector<long> pauses;
  for (int i = 0; i < 6; ++i) {
    run(fetch_board_data(state, "b-roadmap"));
    pauses.push_back(static_cast<long>(state.last_failure("b-roadmap")->retry_after.count()));
  }
  // The pause doubles from 2000 ms with each failure in a row and stops at 30000, where the fifth
  // would otherwise be 32000. The runs follow one another directly, so the pause is recorded for
  // the caller and not waited out here.
  EXPECT_EQ(pauses, (std::vector<long>{2000, 4000, 8000, 16000, 30000, 30000}));
  EXPECT_EQ(state.last_failure("b-roadmap")->count, 6u);
  EXPECT_FALSE(state.has_fetched("b-roadmap"));
  service.restart();
  run(fetch_board_data(state, "b-roadmap"));
  EXPECT_TRUE(state.has_fetched("b-roadmap"));
  // A success clears the failure together with its count, so a later failure does not inherit the
  // long pause.
  EXPECT_FALSE(state.last_failure("b-roadmap").has_value());
}

TEST_F(BoardFetch, FilesArePerServiceAndUserAndIdsStayInTheirFolder) {
  namespace cache = varkel_session::snapshot_cache;
  const auto paths = folders(dir);
  const auto one = cache::snapshot_cache_path(paths, "http://127.0.0.1:1", "b");
  const auto two = cache::snapshot_cache_path(paths, "http://127.0.0.1:2", "b");
  ASSERT_TRUE(one && two);
  // Two ports on one host are two services, each with its own folder directly under snapshots_dir.
  EXPECT_NE(one->parent_path(), two->parent_path());
  EXPECT_EQ(one->parent_path().parent_path(), paths.snapshots_dir);
  const auto escaping = cache::snapshot_cache_path(paths, "http://127.0.0.1:1", "../x");
  // The id "../x" lands in the same folder as "b", so it cannot climb out of it.
  EXPECT_EQ(escaping->parent_path(), one->parent_path());
  EXPECT_NE(cache::pending_path(paths, "a", "u-anna", "b"), cache::pending_path(paths, "a", "u-boris", "b"));
  // Three steps up from the file lead to pending_dir: two folders lie between, and the board's id
  // adds none and removes none.
  EXPECT_EQ(cache::pending_path(paths, "a", "u-anna", "../x")->parent_path().parent_path().parent_path(), paths.pending_dir);
  // No edit is kept under no one's name, nor in a folder every user of the service shares.
  for (const std::string user : {"", ".", "..", "../u", "u/v", "/"}) {
    EXPECT_FALSE(cache::pending_path(paths, "a", user, "b").has_value()) << user;
  }
  EXPECT_FALSE(cache::snapshot_cache_path(std::nullopt, "a", "b").has_value());

  // Another service's cache is not this one's: a fetch against a second service stays cold.
  ASSERT_TRUE(fetch().has_value());
  // The first service has left a cache for the same board and user, so a Cold result here can only
  // come from keeping the services apart.
  varkel_client::testing::Service other;
  auto client = varkel_client::BoardClient::create(other.url());
  ASSERT_TRUE(run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password")).has_value());
  state.set_auth(varkel_session::board_state::Auth{other.url(), client->token(), "u-anna"});
  const auto elsewhere = fetch();
  ASSERT_TRUE(elsewhere.has_value()) << varkel_base::message(elsewhere.error());
  EXPECT_EQ(elsewhere->path, FetchPath::Cold);
}

TEST(FitToMax, BoundsTheLongerSide) {
  using varkel_session::snapshot_cache::fit_to_max;
  // 1600 x 900 bound to 800 gives 900 * 800 / 1600 = 450. For 1 x 5000 the short side would be
  // 0.096 and is held at 1. A picture within the bound is not enlarged, and 0 x 0 stays as it is
  // without a division by zero.
  const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t> cases[] = {
      {1600, 900, 800, 800, 450}, {300, 2000, 480, 72, 480}, {1, 5000, 480, 1, 480},
      {640, 480, 800, 640, 480},  {0, 0, 800, 0, 0},
  };
  for (const auto& [w, h, bound, ew, eh] : cases) {
    EXPECT_EQ(fit_to_max(w, h, bound), std::make_pair(ew, eh)) << w << "x" << h;
  }
}

}  // namespace
