// The account, sharing, voting, export and support calls against the local service: what
// each sends, and the texts its failures carry.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_client/account.hpp>
#include <varkel_client/exports.hpp>
#include <varkel_client/home.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/network_calls.hpp>
#include <varkel_client/sharing.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_client {
namespace {

using testing::run;
using testing::Service;
using Call = std::function<boost::asio::awaitable<Outcome<void>>(BoardClient&)>;

// Awaits a call of some result type and passes on only success or the error, so that calls
// returning ids, lists or tokens fit the one Call signature of the case table. Calls that already
// give Outcome<void> go into the table without it.
template <class T>
boost::asio::awaitable<Outcome<void>> drop(boost::asio::awaitable<Outcome<T>> call) {
  auto result = co_await std::move(call);
  if (!result) co_return std::unexpected(result.error());
  co_return Outcome<void>{};
}

// Fixture that signs in before a test body runs and hands it a Service object, a token and a
// scratch directory. gtest builds a new fixture for each test, so the token and the directory are
// set up afresh every time.
class Calls : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, so the bodies may rely on a valid
  // token and an existing directory.
  void SetUp() override {
    auto signed_in = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
    ASSERT_TRUE(signed_in);
    token = *signed_in;
    // Signing in is itself a request. Clearing the log afterwards lets a test read entry 0 as the
    // first request it made itself.
    service.control("DELETE", "/_control/requests");
    // The process id keeps test processes running side by side out of each other's files. Tests
    // within one process reuse the name, which works because they run one after another and
    // TearDown removes the directory.
    dir = std::filesystem::temp_directory_path() / ("varkel-calls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Gives the caller a client of its own, moved out of the temporary result. It carries the token
  // from SetUp, so it has to be made inside a test body.
  BoardClient client() const { return std::move(*BoardClient::create(service.url(), token)); }
  // Plants a canned answer for the next request to the path, whatever its method. One request uses
  // it up: in the case table the 500 planted for "prefs get" is gone when "prefs save" expects
  // success on the same path.
  void fault(const std::string& path, int status, const std::string& raw_body) const {
    service.control("POST", "/_control/faults", {{"path", path}, {"status", status}, {"raw_body", raw_body}});
  }

  Service service;
  std::string token;
  std::filesystem::path dir;
};

// One row of the table: a call, the request it should send, and the labels its error texts start
// with at three stages, namely no connection, a bad HTTP status, and an answer that does not
// parse.
struct Case {
  const char* name;
  Call call;
  const char* method;
  // Serves twice, as the path expected in the log and as the path on which the row's faults are
  // planted.
  const char* path;
  // A null skips the query comparison in the loop.
  Json query;         // null: none
  // Null and an empty object differ: null demands that no content type was sent, while
  // Json::object() demands a JSON body of {}, as the voting finish row does.
  Json body;          // null: no body at all
  // Starts the text when the service cannot be reached, as in "preferences request: ...".
  const char* request_label;
  // Starts the text for a bad status, as in "preferences failed: HTTP 404 Not Found".
  const char* failed_label;
  const char* json_label;  // nullptr: the answer is not read
};

// Runs each row against the live service first, then against planted 404, 500 and unreadable
// answers, and at the end against a stopped service. A new call is covered by adding one row.
TEST_F(Calls, EveryCallSendsItsRequestAndNamesItsFailures) {
  using namespace account;
  using namespace sharing;
  // The rows share one service, so the order matters: what one row changes, the next ones see. The
  // deletes of b-sketches and p-studio stand last because earlier rows still address both.
  // Expected query values are strings, even the limit of "10", which search_users adds by itself.
  // Voting candidate ids are larger than 32 bits can hold and are expected as JSON strings.
  const std::vector<Case> cases = {
      {"prefs get", [](BoardClient& c) { return drop(get_color_preferences(c)); }, "GET", "/users/current/preferences",
       nullptr, nullptr, "preferences request", "preferences", "prefs"},
      {"prefs save", [](BoardClient& c) { return save_color_preferences(c, {{"#111111"}, {"#222222"}}); }, "PATCH",
       "/users/current/preferences", nullptr, Json::parse(R"({"recent": ["#111111"], "custom": ["#222222"]})"),
       "preferences patch", "preferences patch", nullptr},
      {"profile", [](BoardClient& c) { return update_profile(c, "u-anna", "anna", "Anna", "L"); }, "PATCH", "/users/u-anna",
       nullptr, Json::parse(R"({"username": "anna", "first_name": "Anna", "last_name": "L"})"), "profile patch",
       "profile patch", nullptr},
      {"password", [](BoardClient& c) { return change_password(c, "anna-dev-password", "anna-dev-password"); }, "POST",
       "/users/current/change-password", nullptr,
       Json::parse(R"({"current_password": "<redacted>", "new_password": "<redacted>"})"), "change password", "change password", nullptr},
      {"project create", [](BoardClient& c) { return drop(create_project(c, "New")); }, "POST", "/projects", nullptr,
       Json::parse(R"({"name": "New"})"), "create project", "create project", "create project"},
      {"project rename", [](BoardClient& c) { return rename_project(c, "p-studio", "Studio 2"); }, "PATCH",
       "/projects/p-studio", nullptr, Json::parse(R"({"name": "Studio 2"})"), "rename project", "rename project", nullptr},
      {"project favourite", [](BoardClient& c) { return favorite_project(c, "p-studio"); }, "POST",
       "/projects/p-studio/favorite", nullptr, nullptr, "project favorite", "project favorite", nullptr},
      {"statuses", [](BoardClient& c) { return drop(list_project_tags(c, "p-studio", "status")); }, "GET",
       "/projects/p-studio/statuses", nullptr, nullptr, "statuses request", "statuses", "statuses"},
      {"tags", [](BoardClient& c) { return drop(list_project_tags(c, "p-studio", "tag")); }, "GET",
       "/projects/p-studio/tags", nullptr, nullptr, "tags request", "tags", "tags"},
      {"status create", [](BoardClient& c) { return drop(create_project_tag(c, "p-studio", "status", "Doing", "#ABCDEF")); },
       "POST", "/projects/p-studio/statuses", nullptr, Json::parse(R"({"label": "Doing", "color": "#ABCDEF"})"),
       "create status request", "create status", "create status"},
      {"tag update, nothing new", [](BoardClient& c) { return drop(update_project_tag(c, "p-studio", "tag", "t-design", {}, {})); },
       "PATCH", "/projects/p-studio/tags/t-design", nullptr, Json::object(), "update tag request", "update tag", "update tag"},
      {"status delete", [](BoardClient& c) { return delete_project_tag(c, "p-studio", "status", "s-done"); }, "DELETE",
       "/projects/p-studio/statuses/s-done", nullptr, nullptr, "delete status request", "delete status", nullptr},
      {"board title", [](BoardClient& c) { return patch_board_title(c, "b-roadmap", "Roadmap"); }, "PATCH",
       "/boards/b-roadmap", nullptr, Json::parse(R"({"title": "Roadmap"})"), "board patch", "board patch", nullptr},
      {"board favourite", [](BoardClient& c) { return favorite_board(c, "b-roadmap"); }, "POST", "/boards/b-roadmap/favorite",
       nullptr, nullptr, "favorite", "favorite", nullptr},
      {"link access", [](BoardClient& c) { return set_link_access(c, "b-roadmap", ShareAccess::None); }, "PATCH",
       "/boards/b-roadmap", nullptr, Json::parse(R"({"link_access": "none"})"), "link access request", "link access", nullptr},
      {"members", [](BoardClient& c) { return drop(list_board_members(c, "b-roadmap")); }, "GET", "/boards/b-roadmap/members",
       nullptr, nullptr, "members request", "members", "members"},
      {"member add", [](BoardClient& c) { return add_board_member(c, "b-sketches", "u-chen", "viewer"); }, "POST",
       "/boards/b-sketches/members", nullptr, Json::parse(R"({"user_id": "u-chen", "role": "viewer"})"),
       "add member request", "add member", nullptr},
      {"member remove", [](BoardClient& c) { return remove_board_member(c, "b-sketches", "u-chen"); }, "DELETE",
       "/boards/b-sketches/members", nullptr, Json::parse(R"({"user_id": "u-chen"})"), "remove member request",
       "remove member", nullptr},
      {"search", [](BoardClient& c) { return drop(search_users(c, "a b/c")); }, "GET", "/users/search",
       Json::parse(R"({"q": "a b/c", "limit": "10"})"), nullptr, "user search request", "user search", "user search"},
      {"embed create", [](BoardClient& c) { return drop(create_embed_token(c, "b-roadmap")); }, "POST",
       "/boards/b-roadmap/embed", nullptr, nullptr, "embed create request", "embed create", "embed create"},
      {"embed get", [](BoardClient& c) { return drop(get_embed_token(c, "b-roadmap")); }, "GET", "/boards/b-roadmap/embed",
       nullptr, nullptr, "embed get request", "embed get", "embed"},
      {"embed delete", [](BoardClient& c) { return delete_embed_token(c, "b-roadmap"); }, "DELETE",
       "/boards/b-roadmap/embed", nullptr, nullptr, "embed delete request", "embed delete", nullptr},
      {"voting start", [](BoardClient& c) { return drop(start_voting(c, "b-roadmap", {{"4294967297", "4294967298"}, 3, 5, false})); },
       "POST", "/boards/b-roadmap/voting", nullptr,
       Json::parse(R"({"candidateIds": ["4294967297", "4294967298"], "votesPerParticipant": 3, "minutes": 5, "anonymous": false})"),
       "voting start request", "voting start", "voting start"},
      {"voting get", [](BoardClient& c) { return drop(get_voting(c, "b-roadmap")); }, "GET", "/boards/b-roadmap/voting",
       nullptr, nullptr, "voting get request", "voting get", "voting get"},
      {"vote", [](BoardClient& c) { return drop(cast_vote(c, "b-roadmap", "4294967297")); }, "POST",
       "/boards/b-roadmap/voting/vote", nullptr, Json::parse(R"({"candidate": "4294967297"})"), "voting vote request",
       "voting vote", "voting vote"},
      {"participation", [](BoardClient& c) { return drop(set_voting_participation(c, "b-roadmap", "joined")); }, "POST",
       "/boards/b-roadmap/voting/participation", nullptr, Json::parse(R"({"status": "joined"})"),
       "voting participation request", "voting participation", "voting participation"},
      {"voting finish", [](BoardClient& c) { return drop(finish_voting(c, "b-roadmap")); }, "POST",
       "/boards/b-roadmap/voting/finish", nullptr, Json::object(), "voting finish request", "voting finish", "voting finish"},
      {"voting end", [](BoardClient& c) { return drop(end_voting(c, "b-roadmap")); }, "POST", "/boards/b-roadmap/voting/end",
       nullptr, Json::object(), "voting end request", "voting end", "voting end"},
      {"board delete", [](BoardClient& c) { return delete_board(c, "b-sketches"); }, "DELETE", "/boards/b-sketches", nullptr,
       nullptr, "delete", "delete", nullptr},
      {"project delete", [](BoardClient& c) { return delete_project(c, "p-studio"); }, "DELETE", "/projects/p-studio",
       nullptr, nullptr, "delete project", "delete project", nullptr},
  };
  auto c = client();
  for (const Case& k : cases) {
    // Without this the log would still hold the previous row's requests, and both the count of one
    // and entry 0 below would be about the wrong call.
    service.control("DELETE", "/_control/requests");
    const auto ok = run(k.call(c));
    EXPECT_TRUE(ok) << k.name << ": " << (ok ? "" : message(ok.error()));
    const auto log = service.requests();
    // Exactly one request per call, so a hidden retry or extra lookup fails here. The check is
    // fatal because the lines below index entry 0, and it ends the whole test, not just this row.
    ASSERT_EQ(log.size(), 1u) << k.name;
    EXPECT_EQ(log[0]["method"], k.method) << k.name;
    EXPECT_EQ(log[0]["path"], k.path) << k.name;
    // The log records whether the header was present, as a boolean, not the token itself.
    EXPECT_EQ(log[0]["authorization"], true) << k.name;
    if (!k.query.is_null()) {
      EXPECT_EQ(log[0]["query"], k.query) << k.name;
    }
    if (k.body.is_null()) {
      EXPECT_TRUE(log[0]["content_type"].is_null()) << k.name;
    } else {
      EXPECT_EQ(log[0]["content_type"], "application/json") << k.name;
      // Passwords are blanked in the log.
      EXPECT_EQ(log[0]["body"], k.body) << k.name;
    }
    // With an empty body the text can come only from the label and the status line.
    fault(k.path, 404, "");
    EXPECT_EQ(message(run(k.call(c)).error()), fmt::format("{} failed: HTTP 404 Not Found", k.failed_label)) << k.name;
    fault(k.path, 500, "oops");
    // The body "oops" must not show up in the text. Support reports differ: their error does
    // append the body.
    EXPECT_EQ(message(run(k.call(c)).error()), fmt::format("{} failed: HTTP 500 Internal Server Error", k.failed_label))
        << k.name;
    // Only calls that read the answer can fail on a 200 with a broken body, so rows without a json
    // label skip this stage.
    if (k.json_label != nullptr) {
      fault(k.path, 200, "not json");
      const auto bad = run(k.call(c));
      ASSERT_FALSE(bad) << k.name;
      // Only the start is compared, since the rest of the text is the parser's detail.
      EXPECT_TRUE(message(bad.error()).starts_with(fmt::format("{} json: ", k.json_label))) << message(bad.error());
    }
  }
  // The logged query above holds decoded values, so the encoding is checked on the URL: the space
  // must become %20 and the slash %2F, since a bare slash or a plus sign would not match.
  EXPECT_NE(c.url({"users", "search"}, "q=" + urlencode("a b/c")).find("q=a%20b%2Fc"), std::string::npos);
  // Has to come after everything that needs an answer. From here on the same client meets a
  // service that is gone, which brings out the request labels.
  service.stop();
  for (const Case& k : cases) {
    const auto gone = run(k.call(c));
    ASSERT_FALSE(gone) << k.name;
    EXPECT_TRUE(message(gone.error()).starts_with(fmt::format("{}: ", k.request_label))) << message(gone.error());
  }
}

// Answers with a good status but missing or odd content. Creating something without getting its id
// or token back is an error, while looking something up that is not there is a success with an
// empty value.
TEST_F(Calls, AnswersThatSucceedWithoutWhatTheyShouldHold) {
  auto c = client();
  // The id is present but is a number. Ids must be strings, so 42 counts as no id.
  fault("/projects", 201, R"({"id": 42})");
  EXPECT_EQ(message(run(account::create_project(c, "X")).error()), "create project: no id");
  fault("/boards/b-roadmap/embed", 200, R"({"token": ""})");
  // An empty token is read as "no embed token", which is a success holding nullopt and not an
  // error.
  EXPECT_EQ(*run(sharing::get_embed_token(c, "b-roadmap")), std::optional<std::string>());
  // Planted directly because fault() cannot name a method. The embed path is shared by GET, POST
  // and DELETE, and this answer is meant for the POST alone.
  service.control("POST", "/_control/faults", {{"path", "/boards/b-roadmap/embed"}, {"method", "POST"}, {"status", 200}, {"raw_body", "{}"}});
  EXPECT_EQ(message(run(sharing::create_embed_token(c, "b-roadmap")).error()), "embed create: no token");
  fault("/boards/b-roadmap/members", 200, R"({"members": []})");
  EXPECT_EQ(run(network::fetch_board_member_avatars(service.url(), token, "b-roadmap")).size(), 0u);
  // User "a" has an empty address and is left out. User "b" appears twice and the later row wins,
  // giving "y" rather than "x".
  EXPECT_EQ(sharing::member_avatars({Json::parse(R"({"user_id": "a", "profile_picture_url": ""})"),
                                     Json::parse(R"({"user_id": "b", "profile_picture_url": "x"})"),
                                     Json::parse(R"({"user_id": "b", "profile_picture_url": "y"})")}),
            (std::map<std::string, std::string>{{"b", "y"}}));
  // Uploads two bytes anew each time it is called. The upper-case extension is deliberate input:
  // it must still give image/jpeg, which the parts checked below confirm.
  const auto avatar = [&] { return run(account::upload_avatar(c, "u-anna", "me.JPG", {1, 2}, account::avatar_content_type("me.JPG"))); };
  // Two layers: the outer value says the upload succeeded, the inner optional says the answer held
  // a picture address.
  EXPECT_TRUE(avatar().value().has_value());
  fault("/users/u-anna/profile-picture", 200, "not json");
  // The upload still counts as a success when the answer cannot be read; only the new address is
  // missing.
  EXPECT_EQ(*avatar(), std::optional<std::string>());
  const auto parts = service.requests("/users/u-anna/profile-picture")[0]["parts"];
  EXPECT_EQ(parts[0]["name"], "profile_picture");
  EXPECT_EQ(parts[0]["filename"], "me.JPG");
  EXPECT_EQ(parts[0]["content_type"], "image/jpeg");
  // A .webp name maps to image/png, not to a type of its own.
  EXPECT_EQ(account::avatar_content_type("a.webp"), "image/png");
  // A missing colour falls back to #64748B, but a missing label or an id that is not a string
  // rejects the row, as the next two checks show.
  EXPECT_EQ(account::parse_dict_row(Json::parse(R"({"id": "s", "label": "L"})")), (account::TcTag{"s", "L", "#64748B"}));
  EXPECT_EQ(account::parse_dict_row(Json::parse(R"({"id": "s", "color": "#fff"})")), std::nullopt);
  EXPECT_EQ(account::parse_dict_row(Json::parse(R"({"id": 5, "label": "L"})")), std::nullopt);
}

TEST_F(Calls, CustomColoursAreRememberedOnlyOverListsThatWereRead) {
  // Counts requests to the preferences path by any method, so a GET that loads the lists counts as
  // well as a PATCH that saves them.
  const auto patches = [&] { return service.requests("/users/current/preferences").size(); };
  // A mixed array keeps its strings; a "custom" that is a string is an empty list.
  fault("/users/current/preferences", 200, R"({"recent": ["#111111", 5, null, "#222222"], "custom": "#333333"})");
  EXPECT_EQ(*run(network::fetch_prefs(service.url(), token)),
            (account::ColorPreferences{{"#111111", "#222222"}, {}}));

  // Together with the loop this makes twelve custom colours, #A1B2C3 followed by #000000 to
  // #00000A, which is exactly the limit.
  account::ColorPreferences loaded{{"#010101"}, {"#A1B2C3"}};
  for (int i = 0; i < 11; ++i) loaded.custom.push_back(fmt::format("#0000{:02X}", i));
  // The typed text is trimmed and upper-cased before it is compared, so it matches the #A1B2C3
  // already at the front and must not be added a second time.
  auto saved = run(network::remember_custom_color(service.url(), token, loaded, "  #a1b2c3 "));
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->custom.front(), "#A1B2C3");
  EXPECT_EQ((*saved)->custom.size(), 12u);
  // The save sends both lists whole, with the recent colours unchanged, although only the custom
  // list was touched.
  EXPECT_EQ(service.requests("/users/current/preferences").back()["body"],
            (Json{{"recent", loaded.recent}, {"custom", (*saved)->custom}}));
  // A thirteenth colour drops the oldest.
  saved = run(network::remember_custom_color(service.url(), token, **saved, "ABCDEF"));
  // A colour typed without the hash sign is accepted and stored with one.
  EXPECT_EQ((*saved)->custom.front(), "#ABCDEF");
  // Going from twelve to thirteen drops #00000A, so #000009 is last. Had #A1B2C3 been stored twice
  // in the step before, the last one here would be #000008.
  EXPECT_EQ((*saved)->custom.back(), "#000009");
  EXPECT_EQ((*saved)->custom.size(), 12u);

  const auto before = patches();
  // Five digits, a letter that is not hexadecimal and an empty text each give a success holding
  // nothing. The count checked further down shows that they sent no request either.
  for (const char* typed : {"#12345", "#12345G", ""}) {
    EXPECT_EQ(*run(network::remember_custom_color(service.url(), token, loaded, typed)), std::nullopt) << typed;
  }
  // Lists that never loaded are loaded first; when that fails nothing is saved over them.
  fault("/users/current/preferences", 500, "");
  EXPECT_FALSE(run(network::remember_custom_color(service.url(), token, std::nullopt, "#123456")));
  // The one extra request is the failed load, and the next line shows it was a GET. Saving after a
  // failed load would overwrite the stored colours with a list holding just the new one.
  EXPECT_EQ(patches(), before + 1);
  EXPECT_EQ(service.requests("/users/current/preferences").back()["method"], "GET");
  // The planted 500 is spent, so this time the load succeeds and the new colour is put in front of
  // what was read.
  saved = run(network::remember_custom_color(service.url(), token, std::nullopt, "#123456"));
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->custom.front(), "#123456");
}

TEST_F(Calls, SupportReportsSendFiveReadableAttachmentsAndTheirContext) {
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(dir / fmt::format("shot{}.png", i));
    // shot1.png is listed but never written, so reading it must fail.
    if (i != 1) std::ofstream(files.back()) << "png" << i;
  }
  // The empty fields of the input turn up as null in the result, not as empty strings. The
  // comparison is on the exact text, so the order of the keys counts too.
  const std::string context = exports::support_context({"http://x", "b", {}, {}, {}, {}, 120, 7});
  EXPECT_EQ(context,
            R"({"apiBase":"http://x","app":{"name":"Varkel","version":"0.1.13"},"collectedAtUnix":7,)"
            R"("desktop":{"arch":"x86_64","family":"unix","os":"linux"},"runtime":{"boardId":"b","boardTitle":null,)"
            R"("displayName":null,"email":null,"userId":null,"zoom":120},"source":"desktop"})");
  // Has to exist before the report is sent, since the warning about the unreadable file is written
  // during that call.
  varkel_base::testing::CapturedLog log("varkel::network", spdlog::level::warn);
  exports::SupportReport report{"did", "", "broke", true, " http://x/board/b ", context, files};
  ASSERT_TRUE(run(network::submit_support_report(service.url(), token, report)));
  const auto parts = service.requests("/support/reports")[0]["parts"];
  std::vector<std::string> names;
  // Plain fields are noted by name alone and files as name:filename, so a single list checks the
  // order, the field names and which files went along.
  for (const auto& part : parts) names.push_back(part["name"].get<std::string>() + (part["filename"].is_string() ? ":" + part["filename"].get<std::string>() : ""));
  // The limit of five applies to the listed files before they are read: shot0 to shot4 are taken,
  // shot1 cannot be read, and shot5 does not move up, which leaves four. The empty "expected"
  // answer is still sent as a part.
  EXPECT_EQ(names, (std::vector<std::string>{"source", "what_did_you_do", "expected", "actual", "include_board_link",
                                             "context_json", "board_url", "attachments:shot0.png", "attachments:shot2.png",
                                             "attachments:shot3.png", "attachments:shot4.png"}));
  const auto lines = log.lines();
  // One warning for the one unreadable file. The sixth file is left out without a message.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("support attachment read failed: ")) << lines[0];
  // No link without the flag, and none for a blank address.
  for (auto [flag, url] : {std::pair{false, "http://x/board/b"}, std::pair{true, "  "}}) {
    report = {"", "", "broke", flag, std::string(url), context, {}};
    ASSERT_TRUE(run(network::submit_support_report(service.url(), token, report)));
    // Six parts are the fields listed above without board_url and without attachments. An address
    // of two spaces is treated like an absent one, even with the flag set.
    EXPECT_EQ(service.requests("/support/reports").back()["parts"].size(), 6u);
  }
  fault("/support/reports", 500, "");
  EXPECT_EQ(message(run(network::submit_support_report(service.url(), token, report)).error()),
            "support report failed: HTTP 500 Internal Server Error");
  fault("/support/reports", 500, "oops");
  // Here a body that is not empty is added after the status, whereas the empty one before it adds
  // nothing, not even a colon.
  EXPECT_EQ(message(run(network::submit_support_report(service.url(), token, report)).error()),
            "support report failed: HTTP 500 Internal Server Error: oops");
}

// Exports go to a path the user may already have a file at, so the test looks both at the requests
// sent and at what is on disk after a failure.
TEST_F(Calls, ExportsReplaceTheFileOnlyWhenEverythingArrived) {
  const auto out = dir / "x.png";
  const auto png = run(network::export_image_and_write(service.url(), token, "b-roadmap", exports::ImageFormat::Png, 4096, out));
  ASSERT_TRUE(png) << message(png.error());
  EXPECT_EQ(*png, out.string());
  // The size limit is sent for PNG only. The SVG export is given the same 4096 and must leave it
  // out of its query.
  EXPECT_EQ(service.requests("/boards/b-roadmap/export/image").back()["query"], Json::parse(R"({"format": "png", "max_px": "4096"})"));
  (void)run(network::export_image_and_write(service.url(), token, "b-roadmap", exports::ImageFormat::Svg, 4096, dir / "x.svg"));
  EXPECT_EQ(service.requests("/boards/b-roadmap/export/image").back()["query"], Json::parse(R"({"format": "svg"})"));

  // Stands for a file from an earlier export. The 404 below is aimed at this same path and must
  // not truncate it.
  std::ofstream(out, std::ios::trunc) << "earlier";
  fault("/boards/b-roadmap/export/image", 404, "");
  // The text is compared exactly: the prefix appears twice, and with an empty body it ends in a
  // space.
  EXPECT_EQ(message(run(network::export_image_and_write(service.url(), token, "b-roadmap", exports::ImageFormat::Png, {}, out))
                        .error()),
            "export failed: export failed: HTTP 404 Not Found ");
  // A write that fails leaves the earlier file as it was.
  const auto folder = dir / "folder";
  // A directory at the target path cannot be replaced by a file, so the download succeeds and the
  // error comes from the write.
  std::filesystem::create_directories(folder);
  const auto refused = run(network::export_image_and_write(service.url(), token, "b-roadmap", exports::ImageFormat::Png, {}, folder));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(message(refused.error()).starts_with("write failed: ")) << message(refused.error());
  std::ifstream kept(out);
  // Looks at the file the 404 export was aimed at. The refused write went to the directory
  // instead.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");

  // A PDF is looked up by the third argument and an image by the second.
  EXPECT_EQ(exports::download_key("pdf", "page", "source"), "source");
  EXPECT_EQ(exports::download_key("image", "k", "source"), "k");

  // A backup made here imports again.
  const auto backup = dir / "Q3.varkel";
  // A round trip: the file written by the export is fed straight to the import, so the two must
  // agree on the format.
  ASSERT_TRUE(run(network::export_backup_and_write(service.url(), token, "b-roadmap", backup)));
  EXPECT_TRUE(run(network::import_board(service.url(), token, "p-studio", backup)));
  fault("/boards/b-roadmap/export", 500, "");
  // Backups carry the "export failed" prefix once, unlike the image export above.
  EXPECT_EQ(message(run(network::export_backup_and_write(service.url(), token, "b-roadmap", backup)).error()),
            "export failed: HTTP 500 Internal Server Error");
}

TEST_F(Calls, BoardPreviewsArriveThroughTheAssetFetcherOrNotAtAll) {
  const auto boards = run(network::fetch_board_list(service.url(), token));
  ASSERT_TRUE(boards);
  ASSERT_FALSE(boards->empty());
  ASSERT_TRUE(boards->front().preview_url);
  const std::string url = *boards->front().preview_url;
  // The base belongs to the asset cache and not to this fixture, so it is set before the first
  // fetch and cleared at the end of the test to keep it from reaching later tests.
  varkel_utils::net::asset_cache::set_asset_base(service.url());
  // Runs one fetch to its end inside a local task set. The guard from enter() needs a name so that
  // it lasts while the tasks run. run() drives the fetch, and the future then hands over the bytes
  // or rethrows what the fetch threw.
  const auto thumb = [](std::string address) {
    varkel_utils::net::local_tasks::LocalTaskSet tasks;
    const auto entered = tasks.enter();
    auto done = boost::asio::co_spawn(tasks.executor(), network::fetch_thumb(std::move(address)), boost::asio::use_future);
    tasks.run();
    return done.get();
  };
  const auto bytes = thumb(url);
  // Eight bytes is the length of the PNG signature, whose second byte is 'P'. The size check is
  // fatal so that the index below stays in range.
  ASSERT_GE(bytes.size(), 8U);
  EXPECT_EQ(bytes[1], 'P');
  // Cutting the last two characters damages the signature at the end of the address. The fetch
  // then gives empty bytes instead of an error.
  EXPECT_TRUE(thumb(url.substr(0, url.size() - 2)).empty()) << "a bad signature gives no picture";
  const auto sent = service.requests();
  EXPECT_FALSE(sent.back()["authorization"].get<bool>()) << "no token travels with a picture";
  varkel_utils::net::asset_cache::set_asset_base("");
}

// Asio's clock for the search timers, moved by the test alone.
struct HandClock {
  using duration = std::chrono::steady_clock::duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<HandClock>;
  static constexpr bool is_steady = true;
  // Shared by every timer on this clock. It changes only when the test assigns it, so no real time
  // has to pass.
  static inline time_point current{};
  static time_point now() noexcept { return current; }
};
// Asio asks how long to sleep before it looks at its timers again: never, time moves by hand.
struct HandWait {
  // Both overloads are part of what Asio asks of wait traits. Zero means it does not sleep but
  // goes straight back to comparing the expiry times with HandClock::now().
  static HandClock::duration to_wait_duration(const HandClock::duration&) { return HandClock::duration::zero(); }
  static HandClock::duration to_wait_duration(const HandClock::time_point&) { return HandClock::duration::zero(); }
};
using HandTimer = boost::asio::basic_waitable_timer<HandClock, HandWait>;

// Plays three keystrokes at 0, 100 and 200 ms on the hand-moved clock. Each starts its own timer,
// the timers run out at 300, 400 and 500 ms, and only the last may yield a query.
TEST_F(Calls, ThreeKeystrokesWithinThePauseRunOneSearch) {
  boost::asio::io_context context;
  sharing::UserSearch search;
  std::vector<std::string> due;
  // Moves the clock and then runs the context until nothing is left to do. One poll may not be
  // enough, because a finished timer can queue further steps, so it stops only after three polls
  // in a row that ran nothing.
  const auto settle_at = [&](int ms) {
    HandClock::current = HandClock::time_point(std::chrono::milliseconds(ms));
    for (int quiet = 0; quiet < 3;) {
      // A context that has run out of work is stopped, and poll() would return at once without
      // this.
      context.restart();
      quiet = context.poll() == 0 ? quiet + 1 : 0;
    }
  };
  for (auto [at, text] : {std::pair{0, "a"}, std::pair{100, "an"}, std::pair{200, "ann "}}) {
    // typed() gives a generation number that travels with the timer. The coroutine first runs
    // inside settle_at, after the clock has moved, so its pause counts from this keystroke's own
    // time.
    boost::asio::co_spawn(context, sharing::search_pause(HandTimer(context), *search.typed(text)),
                          [&](const std::exception_ptr&, std::uint64_t generation) {
                            // Yields a query only when the generation is still the latest. The
                            // timers for "a" and "an" come back with older numbers and add
                            // nothing.
                            if (auto query = search.timer_fired(generation)) due.push_back(*query);
                          });
    settle_at(at);
  }
  // One millisecond before the third timer is due, which pins the pause at 300 ms from the last
  // keystroke, not from the first.
  settle_at(499);
  EXPECT_TRUE(due.empty()) << "the first two timers fired, stale; the third is not due yet";
  settle_at(500);
  // The text was typed as "ann " and comes out trimmed.
  ASSERT_EQ(due, std::vector<std::string>{"ann"});
  EXPECT_EQ(search.typed("   "), std::nullopt) << "blanks start no timer";

  auto c = client();
  // Sends what came due to the real service, so the check below counts actual requests: three
  // keystrokes, one search.
  for (const auto& query : due) ASSERT_TRUE(run(sharing::search_users(c, query)));
  const auto searches = service.requests("/users/search");
  ASSERT_EQ(searches.size(), 1U);
  EXPECT_EQ(searches[0]["query"]["q"], "ann");
}

}  // namespace
}  // namespace varkel_client
