// The REST client's pattern against the local service, and its encoding helpers.
#include <varkel_client/board_client.hpp>

#include <stdlib.h>

#include <gtest/gtest.h>

#include <varkel_client/board_data.hpp>
#include <varkel_client/testing/service.hpp>

namespace varkel_client {
namespace {

using testing::run;
using testing::Service;

// Stored as "X-N" and looked up below as "x-n", so the tests also hold the header lookup to
// ignoring case.
request::Response with_header(std::string value) { return {.status = 200, .headers = {{"X-N", std::move(value)}}}; }

TEST(Encoding, Header64AcceptsSignedDecimalsOnly) {
  EXPECT_EQ(header_i64(with_header("42"), "x-n"), 42);
  EXPECT_EQ(header_i64(with_header("+42"), "x-n"), 42);
  EXPECT_EQ(header_i64(with_header("-7"), "x-n"), -7);
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so overflow is an
  // error and not a wrapped value. The last entry is a superscript two in UTF-8, a digit by
  // Unicode's reckoning but not an ASCII one.
  for (const char* bad : {"", "+", "-", "4 2", "+-7", "9223372036854775808", "12.5", "\xc2\xb2"}) {
    const auto result = header_i64(with_header(bad), "x-n");
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(message(result.error()), "missing/invalid x-n header");
  }
  // An absent header gives the same text as an unreadable one, with the name the caller asked for.
  EXPECT_EQ(message(header_i64({.status = 200}, "x-next-event-seq").error()), "missing/invalid x-next-event-seq header");
}

TEST(Encoding, UrlencodeB64urlAndSessionIds) {
  // Escaping goes byte by byte: the one letter ü is the two bytes C3 BC and becomes two escapes.
  EXPECT_EQ(urlencode("a b/\xc3\xbc~_.-"), "a%20b%2F%C3%BC~_.-");
  const auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(b64url(bytes("abc")), "YWJj");
  EXPECT_EQ(b64url(bytes("ab")), "YWI");
  // The bits 11111011 11111111 split into 62, 63 and 60, which standard base64 writes as "+/8=".
  // The URL alphabet puts "-" and "_" for the first two, and the padding is dropped.
  EXPECT_EQ(b64url(std::vector<std::uint8_t>{0xfb, 0xff}), "-_8");
  const std::string a = new_session_id();
  const std::string b = new_session_id();
  EXPECT_NE(a, b);
  // The text form of a UUID: 32 hex digits and four dashes, with the version digit at index 14.
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(std::count(a.begin(), a.end(), '-'), 4);
}

TEST(BoardClientBase, PlainHttpToAnotherMachineIsRefusedUnlessAllowed) {
  ::unsetenv("VARKEL_ALLOW_INSECURE_HTTP");
  const auto refused = BoardClient::create("http://boards.example.test/api/v1", "secret-token");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ClientError::Kind::Build);
  // Error texts end up in logs and on screens, so the token must not be quoted in them.
  EXPECT_EQ(refused.error().text.find("secret-token"), std::string::npos);
  EXPECT_TRUE(BoardClient::create("https://boards.example.test/api/v1"));
  EXPECT_TRUE(BoardClient::create("http://127.0.0.1:8787"));
  EXPECT_FALSE(BoardClient::create("ftp://127.0.0.1/"));
  ::setenv("VARKEL_ALLOW_INSECURE_HTTP", "1", 1);
  EXPECT_TRUE(BoardClient::create("http://boards.example.test/api/v1"));
  ::unsetenv("VARKEL_ALLOW_INSECURE_HTTP");
}

// The framework builds a new fixture for each test, so every test has its own service and counts
// requests from zero.
class Wire : public ::testing::Test {
 protected:
  Service service;
};

TEST_F(Wire, BaseSlashesTokenHeaderAndIdsAsOneSegment) {
  auto client = BoardClient::create(service.url() + "///");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->api_base(), service.url());
  // Without a token the request is still sent, just without the authorization header, and the
  // refusal comes from the service.
  const auto anonymous = run(board_data::fetch_board(*client, "b-roadmap"));
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(message(anonymous.error()), "board failed: HTTP 401 Unauthorized");
  // The answer to this token is of no interest; the second request is made for what the service
  // logs about it.
  client->set_token("not-a-token");
  (void)run(board_data::fetch_board(*client, "../projects/p-studio"));
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["path"], "/boards/b-roadmap");
  EXPECT_EQ(log[0]["authorization"], false);
  EXPECT_EQ(log[1]["authorization"], true);
  // The id stays one segment of the board path: never a way to the project.
  EXPECT_EQ(log[1]["path"], "/boards/..%2Fprojects%2Fp-studio");
  // Dots are normally left unescaped, but a bare ".." segment would be resolved as the parent
  // path, so it is escaped too.
  EXPECT_EQ(client->url({"boards", ".."}), service.url() + "/boards/%2E%2E");
}

TEST_F(Wire, ATokenThatIsNoHeaderValueFailsAsTheRequest) {
  // The line break would end the header and start a second one. Creating the client still
  // succeeds; the failure comes with the request, and before anything reaches the service.
  auto client = BoardClient::create(service.url(), "a\r\nX-Injected: 1");
  ASSERT_TRUE(client);
  const auto result = run(board_data::fetch_board(*client, "b-roadmap"));
  ASSERT_FALSE(result);
  EXPECT_TRUE(message(result.error()).starts_with("board request: ")) << message(result.error());
  EXPECT_EQ(service.requests().size(), 0u);
}

TEST_F(Wire, AStalledServiceFailsByTheTimeOutAndAStoppedOneAtOnce) {
  auto settings = default_settings();
  // One second is well under the 4000 ms delay set below, so the client gives up before the
  // service answers.
  settings.low_speed_seconds = 1;
  auto client = BoardClient::create(service.url(), std::nullopt, settings);
  ASSERT_TRUE(client);
  service.control("POST", "/_control/delays", {{"path", "/boards/b-roadmap"}, {"ms", 4000}});
  const auto stalled = run(board_data::fetch_board(*client, "b-roadmap"));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, ClientError::Kind::Transport);
  EXPECT_TRUE(message(stalled.error()).starts_with("board request: timed out")) << message(stalled.error());
  service.stop();
  const auto gone = run(board_data::fetch_board(*client, "b-roadmap"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, ClientError::Kind::Transport);
}

TEST_F(Wire, CookiesStayWithTheClientThatGotThem) {
  // The two cookies come with the answer to the first request for b-roadmap. The later requests go
  // to b-notes, so what they send shows what each client kept.
  service.control("POST", "/_control/faults", {{"path", "/boards/b-roadmap"}, {"status", 200}, {"raw_body", "{}"},
                                                {"headers", Json::array({Json::array({"Set-Cookie", "sid=1; Path=/"}), Json::array({"Set-Cookie", "lb=a; Path=/"})})}});
  auto first = BoardClient::create(service.url(), "t");
  auto second = BoardClient::create(service.url(), "t");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(run(board_data::fetch_board(*first, "b-roadmap")));
  (void)run(board_data::fetch_board(*first, "b-notes"));
  (void)run(board_data::fetch_board(*second, "b-notes"));
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["cookies"], Json::array());
  auto names = log[1]["cookies"].get<std::vector<std::string>>();
  // Sorted because the order in which the cookies are sent is not part of what is tested.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"lb", "sid"}));
  EXPECT_EQ(log[2]["cookies"], Json::array());
}

}  // namespace
}  // namespace varkel_client
