// The request layer against a loopback server the test starts: what goes out, and how the
// answer's head and body come back.
#include <varkel_utils/net/request.hpp>

#include <future>
#include <string>

#include <gtest/gtest.h>

#include <varkel_utils/testing/test_server.hpp>

namespace varkel_utils::net::request {
namespace {

using testing::Reply;
using testing::TestServer;

Reply answer(const std::string& target) {
  if (target == "/cookies") {
    return {.body = "{}", .headers = {{"Set-Cookie", "a=1; Path=/"}, {"X-Twice", "first"}, {"Set-Cookie", "b=2; Path=/"}, {"X-Twice", "second"}}};
  }
  if (target == "/error") return {.status = 500, .body = std::string(1000, 'e')};
  return {.status = 599, .body = ""};
}

Result send(Session& session, Request request) {
  std::promise<Result> promise;
  session.start(std::move(request), [&](Result result) { promise.set_value(std::move(result)); });
  return promise.get_future().get();
}

Settings loopback() { return {.allow_internal_addresses = true, .max_error_body_bytes = 100}; }

TEST(Request, RepeatedHeadersKeepTheirOrderAndCookiesStayWithTheirSession) {
  TestServer server(answer);
  Session session(loopback());
  const auto first = send(session, {.url = server.origin() + "/cookies", .headers = {{"X-Empty", ""}}});
  ASSERT_TRUE(first) << message(first.error());
  EXPECT_EQ(first->headers_named("x-twice"), (std::vector<std::string_view>{"first", "second"}));
  EXPECT_EQ(first->header("SET-COOKIE"), "a=1; Path=/");
  // The session sends back what it was given; another session has nothing to send.
  ASSERT_TRUE(send(session, {.method = "DELETE", .url = server.origin() + "/next"}));
  Session other(loopback());
  ASSERT_TRUE(send(other, {.url = server.origin() + "/next"}));
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(std::ranges::find(seen[0].headers, "X-Empty:"), seen[0].headers.end());
  const auto cookie = std::ranges::find_if(seen[1].headers, [](const std::string& h) { return h.starts_with("Cookie: "); });
  ASSERT_NE(cookie, seen[1].headers.end());
  EXPECT_TRUE(*cookie == "Cookie: a=1; b=2" || *cookie == "Cookie: b=2; a=1") << *cookie;
  EXPECT_TRUE(seen[1].target == "/next");
  for (const auto& header : seen[2].headers) EXPECT_FALSE(header.starts_with("Cookie")) << header;
}

TEST(Request, AnErrorBodyIsReadOnlyUpToItsCap) {
  TestServer server(answer);
  Session session(loopback());
  const auto result = send(session, {.url = server.origin() + "/error"});
  ASSERT_TRUE(result) << message(result.error());
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(result->body.size(), 100u);
}

TEST(Request, RefusesWhatCannotBeSentAndInternalAddressesUnlessAllowed) {
  TestServer server(answer);
  Session plain;
  const auto internal = send(plain, {.url = server.origin() + "/cookies"});
  ASSERT_FALSE(internal);
  EXPECT_EQ(internal.error().kind, RequestError::Kind::Transport);
  EXPECT_EQ(server.hits(), 0);
  Session session(loopback());
  EXPECT_EQ(send(session, {.url = server.origin(), .headers = {{"Authorization", "Bearer a\r\nX: b"}}}).error().kind,
            RequestError::Kind::Build);
  EXPECT_EQ(send(session, {.url = "file:///etc/passwd"}).error().kind, RequestError::Kind::Build);
  const Part bad{.name = "file", .bytes = {}, .file_name = "a", .content_type = "text/plain\nX: y"};
  EXPECT_EQ(send(session, {.method = "POST", .url = server.origin(), .body = std::vector{bad}}).error().kind,
            RequestError::Kind::Part);
  EXPECT_EQ(server.hits(), 0);
}

TEST(Request, StatusTextsComeFromTheTable) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(413), "413 Payload Too Large");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace varkel_utils::net::request
