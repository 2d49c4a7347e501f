// The browser sign-in: the redirect's reading, the PKCE pair, the loopback listener driven by
// sockets of the test with a hand-driven clock, the two exchanges' texts, and whole runs
// against the local service's provider fakes, where a program plays the browser.
#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <varkel_client/google_login.hpp>
#include <varkel_client/loopback.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_client/testing/shown.hpp>

namespace varkel_client {
namespace {

using loopback::parse_redirect;
using loopback::RedirectRequest;
using testing::run;
using testing::shown;

TEST(Redirect, ReadsCodeAndStateOfTheRequestLine) {
  struct Case {
    std::string head;
    RedirectRequest want;
  };
  // Each row gives a request head, then the path, code and state expected from it. Of a repeated
  // parameter the last counts, and a name without "=" gives an empty value, not a missing one.
  // Names are matched by exact case, so CODE is not code; broken escapes such as %zz stay as
  // written; a head without a target gives an empty path.
  const Case cases[] = {
      {"GET /?state=S&code=C HTTP/1.1\r\nHost: x\r\n\r\n", {"/", "C", "S"}},
      {"GET /?code=C&state=S HTTP/1.1\r\n\r\n", {"/", "C", "S"}},
      {"GET /?state=S&code=a%2Fb+c HTTP/1.1\r\n", {"/", "a/b c", "S"}},
      {"GET /?code=1&code=2&state HTTP/1.1\r\n", {"/", "2", ""}},
      {"GET /?error=access_denied&state=S HTTP/1.1\r\n", {"/", std::nullopt, "S"}},
      {"GET /favicon.ico HTTP/1.1\r\n", {"/favicon.ico", std::nullopt, std::nullopt}},
      {"GET  \t/?CODE=x&state=%zz%4 HTTP/1.1", {"/", std::nullopt, "%zz%4"}},
      {"", {"", std::nullopt, std::nullopt}},
      {"GET", {"", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_redirect(c.head), c.want) << c.head;
  // Decoded bytes that are not UTF-8 are replaced, not passed on.
  EXPECT_EQ(platform::percent_decode("%FFa%41+"), "\xEF\xBF\xBD" "aA ");
}

TEST(Pkce, VerifierAndChallengeAreFreshAndMatch) {
  // Worked out by another SHA-256 and base64 implementation.
  EXPECT_EQ(google::s256_challenge("dBjftJeZ4CVP-mJ92K9qpvFnF2lUoNhTYuLHxNOZ5R8"), "OCtLo5BUJr5T0Md2npGBNbaScQaZGWK8Fxcqij83iAM");
  const auto a = google::new_pkce();
  const auto b = google::new_pkce();
  // 32 bytes in unpadded base64url come to 43 characters, which is also the shortest verifier PKCE
  // allows.
  EXPECT_EQ(a.verifier.size(), 43U);
  EXPECT_EQ(a.challenge, google::s256_challenge(a.verifier));
  EXPECT_NE(a.verifier, b.verifier);
  const google::Config config{"id 1", std::nullopt, "https://p.test/auth", "https://p.test/token"};
  // Values are escaped with %20 for a space and not with a plus, and the loopback address is
  // escaped whole, because it is itself a URL inside a query.
  EXPECT_EQ(google::authorization_url(config, "http://127.0.0.1:5", "ch", "st"),
            "https://p.test/auth?response_type=code&client_id=id%201&redirect_uri=http%3A%2F%2F127.0.0.1%3A5&scope=openid%20"
            "email%20profile&code_challenge=ch&code_challenge_method=S256&state=st&access_type=offline&prompt=select_account");
  // Plain http is accepted for an endpoint on this machine and refused for another host.
  EXPECT_TRUE(google::check_endpoint("http://127.0.0.1:9/token"));
  EXPECT_FALSE(google::check_endpoint("http://example.test/token"));
}

// A browser of the test: connects, sends what it is given, and reads the answer later.
class Browser {
 public:
  // The kernel completes a connection as soon as the port is listening, before anyone accepts it.
  // So a test can connect and send from its single thread first and start the listener's wait
  // afterwards. The checks are EXPECT because ASSERT returns from the function, which a
  // constructor does not allow.
  Browser(std::uint16_t port, std::string_view request) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (!request.empty()) {
      EXPECT_EQ(::send(fd_, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    }
  }
  ~Browser() { ::close(fd_); }
  // Closes the sending half alone: the listener reads an end of input, while this side could still
  // receive an answer.
  void close_early() { ::shutdown(fd_, SHUT_WR); }
  // Reads until the listener closes the connection, so it blocks if called before the listener has
  // dealt with this browser. The tests call it after wait_for_code has returned.
  std::string answer() const {
    std::string out;
    char buffer[4096];
    while (const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0)) {
      if (n < 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_;
};

// Time that passes when the listener waits and at no other moment. The wait ignores the descriptor
// and moves the clock by the full amount, so minutes go by at once.
struct FakeTime {
  varkel_base::clock::ManualClock clock;
  loopback::Timing timing() {
    // The result points at this object's clock and captures this, so the object has to stay in
    // place for as long as the timing is in use.
    return {.clock = &clock, .wait = [this](int, double ms) { clock.advance(ms); }};
  }
};

TEST(Listener, OtherRequestsAndSilentConnectionsLeaveTheRunGoing) {
  auto listener = loopback::Listener::open();
  ASSERT_TRUE(listener);
  FakeTime time;
  // The four connections queue up in this order before the listener starts to accept. The redirect
  // comes last, so it is reached although one browser asked for something else, one hung up and
  // one never spoke.
  Browser favicon(listener->port(), "GET /favicon.ico HTTP/1.1\r\n\r\n");
  Browser closed(listener->port(), "");
  closed.close_early();
  Browser silent(listener->port(), "");
  Browser redirect(listener->port(), "GET /?state=S&code=a%2Fb HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(shown(listener->wait_for_code("S", time.timing())), "a/b");
  EXPECT_TRUE(favicon.answer().starts_with("HTTP/1.1 404 Not Found\r\n"));
  // The silent one was given up after the head's limit, not the run's deadline.
  EXPECT_GE(time.clock.now_ms(), 10'000);
  // The bounds leave room for one head limit of 10,000 ms. If the connection that hung up had cost
  // a second one, the clock would be past the upper bound.
  EXPECT_LT(time.clock.now_ms(), 11'000);
  const std::string page = redirect.answer();
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 257\r\n"));
  EXPECT_NE(page.find("<h3>Готово</h3>"), std::string::npos);
  // Measured from behind the blank line, whose four bytes are taken off. The length counts bytes
  // and not characters: a Cyrillic letter takes two in UTF-8, so counting letters would make the
  // browser cut the page short.
  EXPECT_EQ(page.size() - page.find("\r\n\r\n") - 4, 257U);
}

TEST(Listener, WrongStateMissingCodeAndNoConnectionEndTheRun) {
  struct Case {
    std::string request;
    std::string text;
  };
  // The state is judged before the code. A redirect without a state is a mismatch even though it
  // brings a code, and a refusal by the provider is reported as a missing code once its state has
  // matched.
  for (const Case& c : {Case{"GET /?state=other&code=C HTTP/1.1\r\n\r\n", "OAuth state mismatch"},
                        Case{"GET /?code=C HTTP/1.1\r\n\r\n", "OAuth state mismatch"},
                        Case{"GET /?error=access_denied&state=S HTTP/1.1\r\n\r\n", "no code in redirect"}}) {
    auto listener = loopback::Listener::open();
    ASSERT_TRUE(listener);
    FakeTime time;
    // Every case needs its own listener and clock, as each of these requests ends the run.
    Browser browser(listener->port(), c.request);
    EXPECT_EQ(shown(listener->wait_for_code("S", time.timing())), std::unexpected(c.text)) << c.request;
    const std::string page = browser.answer();
    EXPECT_EQ(page.find("Готово"), std::string::npos) << "the browser is told it failed";
    EXPECT_NE(page.find("Не удалось войти"), std::string::npos);
  }
  // Nobody connects this time, so the run lasts until its default deadline of three minutes.
  auto listener = loopback::Listener::open();
  ASSERT_TRUE(listener);
  FakeTime time;
  EXPECT_EQ(shown(listener->wait_for_code("S", time.timing())), std::unexpected(std::string("Время ожидания входа истекло")));
  EXPECT_GE(time.clock.now_ms(), 180'000);
  // The clock moves by whole waits and may step a little past the deadline; 120 ms is allowed for
  // that.
  EXPECT_LE(time.clock.now_ms(), 180'120);
}

TEST(GoogleExchange, FailureTextsOfBothExchanges) {
  testing::Service service;
  // Replaces the service's answer to the next request for the path, so each fault is set right
  // before the call that uses it up.
  const auto fault = [&](const std::string& path, int status, const std::string& body) {
    service.control("POST", "/_control/faults", {{"path", path}, {"status", status}, {"raw_body", body}});
  };
  const auto code = [&] {
    return run(google::google_exchange_code(service.url() + "/oauth/fake/token", "id", std::nullopt, "c", "v", "r"));
  };
  fault("/oauth/fake/token", 400, "B");
  EXPECT_EQ(code().error().text, "google token: HTTP 400 Bad Request: B");
  fault("/oauth/fake/token", 200, "not json");
  EXPECT_TRUE(code().error().text.starts_with("google token json: "));
  // An id_token that is not a string is treated like one that is absent.
  fault("/oauth/fake/token", 200, R"({"id_token": 5})");
  EXPECT_EQ(code().error().text, "google token: no id_token");

  // The base ends in a slash here and the exchange path still comes out right. With no fault set,
  // the first call below gets the service's own refusal of the made-up token "t".
  const auto exchange = [&] { return run(google::google_id_token_to_jwt(service.url() + "/", "t")); };
  EXPECT_EQ(exchange().error().text, "exchange: HTTP 401 Unauthorized: {\"error\":\"invalid id_token\"}");
  // A token field of the wrong type fails the exchange even with a good access_token beside it.
  // The second name is used when token is absent, as the next fault shows, and an empty token
  // counts as none.
  fault("/oauth/google/exchange", 200, R"({"token": 1, "access_token": "a"})");
  EXPECT_EQ(exchange().error().text, "exchange: no token");
  fault("/oauth/google/exchange", 200, R"({"access_token": "a"})");
  EXPECT_EQ(exchange(), "a");
  fault("/oauth/google/exchange", 200, R"({"token": ""})");
  EXPECT_EQ(exchange().error().text, "exchange: no token");
  fault("/oauth/google/exchange", 200, "<html>");
  EXPECT_TRUE(exchange().error().text.starts_with("exchange json: "));
  EXPECT_TRUE(run(google::google_id_token_to_jwt("http://boards.example.test", "t"))
                  .error()
                  .text.starts_with("http client: refused the plain http API base http://boards.example.test"))
      << "the service token never comes back in clear over another machine's network";
  // Nothing is expected to listen on port 1, so the connection fails and the text names the
  // request, not an HTTP status.
  const auto unreachable = run(google::google_id_token_to_jwt("http://127.0.0.1:1", "t"));
  EXPECT_TRUE(unreachable.error().text.starts_with("exchange request: "));
}

// Runs the whole sign-in with a script as the browser and the local service as both the provider
// and the board service. The settings go through environment variables, which belong to the
// process and not to the fixture, so they are cleared after each test.
class GoogleLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before browser() writes the script into it.
    std::filesystem::create_directories(dir);
    // The browser: follows the consent page's redirect to the loopback listener.
    browser("exec curl -s -L -o /dev/null \"$1\"");
    ::setenv("VARKEL_GOOGLE_CLIENT_ID", "desktop-client", 1);
    ::setenv("VARKEL_GOOGLE_AUTH_URL", (service.url() + "/oauth/fake/authorize").c_str(), 1);
    ::setenv("VARKEL_GOOGLE_TOKEN_URL", (service.url() + "/oauth/fake/token").c_str(), 1);
  }
  void TearDown() override {
    // The client secret is on the list although the set-up does not set it: one test does, and
    // left in place it would add a field to the token requests of later tests.
    for (const char* name : {"VARKEL_URL_OPENER", "VARKEL_GOOGLE_CLIENT_ID", "VARKEL_GOOGLE_AUTH_URL",
                             "VARKEL_GOOGLE_TOKEN_URL", "VARKEL_GOOGLE_CLIENT_SECRET"})
      ::unsetenv(name);
    std::filesystem::remove_all(dir);
  }
  // The opener: a bash script given the consent page's address as $1. What the browser is
  // shown is the listener's tests' concern: the run ends before the opener has written it.
  void browser(const std::string& script) const {
    const auto opener = dir / "browser";
    // The stream is a temporary and closes at the end of this statement. That matters because
    // Linux refuses to run a file that is still open for writing.
    std::ofstream(opener) << "#!/bin/bash\n" << script << "\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ::setenv("VARKEL_URL_OPENER", opener.c_str(), 1);
  }
  // Hand-moved time whose waits still let the sockets speak: each looks at the descriptor for
  // a moment, then moves the clock by the whole wait.
  network::GoogleLoginOptions hand_timed() {
    network::GoogleLoginOptions options;
    // The poll returns early when the descriptor is readable and after 20 ms of real time
    // otherwise, which gives the script's processes a chance to act. The clock then moves by the
    // full wait in either case.
    options.timing = {.clock = &clock, .wait = [this](int fd, double ms) {
                        pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
                        ::poll(&watched, 1, 20);
                        clock.advance(ms);
                      }};
    return options;
  }
  // The configuration is read from the environment at the time of the call, so a variable that a
  // test sets after the set-up still takes effect.
  Outcome<std::string> login(network::GoogleLoginOptions options = {}) {
    return run(network::google_login_flow(google::config(), service.url(), std::move(options)));
  }

  testing::Service service;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("varkel-google-" + std::to_string(::getpid()));
  varkel_base::clock::ManualClock clock;
};

TEST_F(GoogleLogin, TheBrowserRunGivesATokenTheServiceAccepts) {
  ::setenv("VARKEL_GOOGLE_CLIENT_SECRET", "s3cret", 1);
  // No timing is passed, so this run goes by the real clock.
  const auto token = login();
  ASSERT_TRUE(token) << token.error().text;
  // Using the token is the proof that it is good: the service names the account it belongs to.
  const auto me = run(network::fetch_me(service.url(), *token));
  ASSERT_TRUE(me);
  EXPECT_EQ(me->id, "u-anna");
  const auto form = service.requests("/oauth/fake/token");
  ASSERT_EQ(form.size(), 1U);
  EXPECT_EQ(form[0]["content_type"], "application/x-www-form-urlencoded");
  std::vector<std::string> names;
  for (const auto& pair : form[0]["body"]) names.push_back(pair[0].get<std::string>());
  // The names are compared in the order sent. The secret comes last, and is there because the
  // variable was set above.
  EXPECT_EQ(names, (std::vector<std::string>{"grant_type", "client_id", "code", "code_verifier", "redirect_uri",
                                             "client_secret"}));
}

TEST_F(GoogleLogin, AFaviconRequestAndASilentConnectionBeforeTheRedirectLeaveTheRunGoing) {
  // The redirect's address is read without following it; the favicon and a connection that
  // never speaks go first, then the redirect itself.
  browser(R"sh(redirect=$(curl -s -o /dev/null -w '%{redirect_url}' "$1")
origin=${redirect%%/\?*}
curl -s -o /dev/null "$origin/favicon.ico"
exec 3<>"/dev/tcp/127.0.0.1/${origin##*:}"
curl -s -o /dev/null "$redirect")sh");
  const auto token = login(hand_timed());
  ASSERT_TRUE(token) << token.error().text;
  EXPECT_TRUE(run(network::fetch_me(service.url(), *token)));
  EXPECT_GE(clock.now_ms(), 10'000) << "the silent connection was waited for up to the head's limit";
}

TEST_F(GoogleLogin, ARedirectWithAnotherStateFailsTheRunAndExchangesNoCode) {
  // The script changes the state in the consent address before opening it, so the provider hands
  // the forged value back in its redirect. The run still holds the state it made itself, and the
  // two differ.
  browser(R"sh(exec curl -s -L -o /dev/null "$(sed -E 's/state=[^&]*/state=forged/' <<< "$1")")sh");
  EXPECT_EQ(login(hand_timed()).error().text, "OAuth state mismatch");
  EXPECT_TRUE(service.requests("/oauth/fake/token").empty()) << "no code is exchanged";
}

TEST_F(GoogleLogin, RefusalsAndEmptyTokensEndWithTheirTexts) {
  service.control("POST", "/_control/settings", {{"oauth_denied", true}});
  EXPECT_EQ(login().error().text, "no code in redirect");
  // The denial is switched off again first, as it would otherwise end the run before the exchange
  // that gives the empty token.
  service.control("POST", "/_control/settings", {{"oauth_denied", false}, {"oauth_empty_token", true}});
  EXPECT_EQ(login().error().text, "exchange: no token");
  // A copy with the client id removed, so the environment and the other settings stay as they are.
  google::Config nobody = google::config();
  nobody.client_id.clear();
  bool opened = false;
  const auto refused = run(network::google_login_flow(nobody, service.url(), {.open_url = [&](const std::string&) { opened = true; }}));
  EXPECT_EQ(refused.error().text, "VARKEL_GOOGLE_CLIENT_ID не задан");
  // The missing id is found before the browser is opened, so the user is not sent to a page that
  // could not work.
  EXPECT_FALSE(opened);
}

TEST_F(GoogleLogin, NoBrowserEndsAtTheDeadline) {
  FakeTime time;
  // The opener does nothing, so no redirect will ever come and the deadline is the one way out.
  network::GoogleLoginOptions options{.open_url = [](const std::string&) {}, .timing = time.timing()};
  // Shortened from the default to one second of hand-moved time, which also shows that the
  // deadline given in the options is the one used.
  options.timing.deadline_ms = 1'000;
  EXPECT_EQ(login(std::move(options)).error().text, "Время ожидания входа истекло");
}

}  // namespace
}  // namespace varkel_client
