// Sign-in, the stored token's check and the token store.
#include <varkel_client/auth.hpp>

#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <fstream>

#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_client/testing/shown.hpp>

namespace varkel_client::auth {
namespace {

using testing::run;
using testing::Service;

// One header as a two-element array. A list of such pairs, unlike an object, can hold Set-Cookie
// twice.
Json pair(const char* name, const char* value) { return Json::array({name, value}); }

// The token, or the text the sign-in screen shows.
using testing::Shown;
using testing::shown;

// Each case dictates the service's answer to the next /login and then signs in, so the password
// sent does not matter there. The body is tried first, then the Authorization header, then the
// cookies; an empty token passes the turn to the next source.
TEST(SignIn, TheTokenComesFromBodyHeaderOrCookieAndAnEmptyOneIsNone) {
  Service service;
  struct Case {
    const char* what;
    std::string body;
    Json headers;
    Shown expected;
  };
  // Holds both a header and a cookie token, so getting "b" shows that the header wins over the
  // cookie, and "a" that the body wins over both.
  const Json all = Json::array({pair("Authorization", "Bearer b"), pair("Set-Cookie", "auth_token=c; Path=/")});
  const std::vector<Case> cases = {
      {"body first", R"({"access_token": "a"})", all, "a"},
      {"header next", R"({"user": {}})", all, "b"},
      {"cookie last", "{}", Json::array({pair("Set-Cookie", "auth_token=c; Path=/")}), "c"},
      {"an empty body token yields", R"({"access_token": ""})", Json::array({pair("Set-Cookie", "auth_token=c")}), "c"},
      {"an empty header token yields", "{}", Json::array({pair("Authorization", ""), pair("Set-Cookie", "auth_token=c")}), "c"},
      {"repeated prefixes", "{}", Json::array({pair("Authorization", "Bearer Bearer x")}), "x"},
      {"lower-case prefix kept", "{}", Json::array({pair("Authorization", "bearer x")}), "bearer x"},
      {"empty cookie skipped", "{}",
       Json::array({pair("Set-Cookie", "sid=1; auth_token=; Path=/"), pair("Set-Cookie", "auth_token=t; HttpOnly")}), "t"},
      {"a body that is no JSON", "not json", Json::array({pair("Authorization", "Bearer h")}), "h"},
      {"no token", R"({"access_token": ""})", Json::array(), std::unexpected("Сервер не вернул токен")},
  };
  for (const Case& c : cases) {
    // A fault answers one request, so each case sets its own, and the sign-in after the loop
    // reaches the service's real password check.
    service.control("POST", "/_control/faults", {{"path", "/login"}, {"status", 200}, {"raw_body", c.body}, {"headers", c.headers}});
    EXPECT_EQ(shown(run(network::login_email(service.url(), "anna@example.test", "x"))), c.expected) << c.what;
  }
  EXPECT_EQ(shown(run(network::login_email(service.url(), "anna@example.test", "wrong"))),
            Shown(std::unexpected("login failed: HTTP 401 Unauthorized")));
  // The service's own three ways of handing the token over.
  for (const char* delivery : {"body", "header", "cookie"}) {
    service.control("POST", "/_control/settings", {{"token_delivery", delivery}});
    const auto token = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
    ASSERT_TRUE(token) << delivery << ": " << message(token.error());
    // A token that merely looks right would not do: the service must accept it as a session.
    EXPECT_EQ(run(network::validate_session(service.url(), *token)), TokenCheck::Valid) << delivery;
  }
  const auto log = service.requests("/login");
  ASSERT_TRUE(log.is_array() && !log.empty()) << log.dump();
  // The log tells whether an Authorization header came with the request. A sign-in must carry
  // none, even though tokens were obtained just before.
  EXPECT_EQ(log.back()["authorization"], false);
  EXPECT_EQ(log.back()["body"]["password"], "<redacted>");
}

// Goes through the answers to a token check: the service's own refusal and a 403 are Rejected,
// while a 500 or no answer at all is Unknown. Only Rejected says anything about the token itself.
TEST(SignIn, OnlyARejectionForgetsTheToken) {
  Service service;
  const auto token = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
  ASSERT_TRUE(token);
  EXPECT_EQ(run(network::validate_session(service.url(), "not-a-token")), TokenCheck::Rejected);
  service.control("POST", "/_control/faults", {{"path", "/me"}, {"status", 403}});
  EXPECT_EQ(run(network::validate_session(service.url(), *token)), TokenCheck::Rejected);
  service.control("POST", "/_control/faults", {{"path", "/me"}, {"status", 500}});
  EXPECT_EQ(run(network::validate_session(service.url(), *token)), TokenCheck::Unknown);
  // The 500 was spent on the check above, so this request gets the real record.
  const auto me = run(network::fetch_me(service.url(), *token));
  ASSERT_TRUE(me);
  EXPECT_EQ(me->id, "u-anna");
  EXPECT_EQ(me->email, "anna@example.test");
  // With the process gone nothing answers on the port. That must come back as Unknown and as no
  // user, not as a rejected token.
  service.stop();
  EXPECT_EQ(run(network::validate_session(service.url(), *token)), TokenCheck::Unknown);
  EXPECT_EQ(run(network::fetch_me(service.url(), *token)), std::nullopt);
  // The same service again, on its port and data folder: the kept token is still good.
  service.restart();
  EXPECT_EQ(run(network::validate_session(service.url(), *token)), TokenCheck::Valid);
}

// Captures what several log targets write during a sign-in, a session check and a fetch from a
// wrong address, then searches each line for the token and the password.
TEST(SignIn, NeitherTokenNorPasswordReachesTheLog) {
  Service service;
  ::setenv("VARKEL_LOG", "trace", 1);
  std::vector<std::unique_ptr<varkel_base::testing::CapturedLog>> logs;
  // Captured at trace, the most detailed level, because a secret in a debugging line counts as
  // much as one in an error.
  for (const char* target : {"varkel", "varkel_client", "varkel_client::token_store", "varkel_utils::net"}) {
    logs.push_back(std::make_unique<varkel_base::testing::CapturedLog>(target, spdlog::level::trace));
  }
  const auto token = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
  ASSERT_TRUE(token);
  (void)run(network::validate_session(service.url(), *token));
  (void)run(network::fetch_login_providers(service.url() + "/missing"));
  for (const auto& log : logs) {
    for (const std::string& line : log->lines()) {
      EXPECT_EQ(line.find(*token), std::string::npos) << line;
      EXPECT_EQ(line.find("anna-dev-password"), std::string::npos) << line;
    }
  }
  ::unsetenv("VARKEL_LOG");
}

// Sets the variables one at a time to show the order of the checks: a missing email is reported
// before a missing password, and an email set to "" counts as present. The variables belong to the
// whole process, so they are cleared first, in case the caller's environment has them, and again
// at the end for later tests.
TEST(SignIn, FromTheEnvironmentTheEmailIsLookedUpFirstAndAnEmptyOneIsSent) {
  Service service;
  ::setenv("VARKEL_API", service.url().c_str(), 1);
  ::unsetenv("VARKEL_EMAIL");
  ::unsetenv("VARKEL_PASSWORD");
  EXPECT_EQ(shown(run(network::env_login())), Shown(std::unexpected("no env email")));
  ::setenv("VARKEL_EMAIL", "", 1);
  EXPECT_EQ(shown(run(network::env_login())), Shown(std::unexpected("no env password")));
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  EXPECT_FALSE(run(network::env_login()));
  // The failure alone could have come from the client; the service's log proves that the empty
  // email was really sent.
  EXPECT_EQ(service.requests("/login").back()["body"]["email"], "");
  ::setenv("VARKEL_EMAIL", "anna@example.test", 1);
  EXPECT_TRUE(run(network::env_login()));
  for (const char* name : {"VARKEL_API", "VARKEL_EMAIL", "VARKEL_PASSWORD"}) ::unsetenv(name);
}

// An id that is not a string voids the record. Other fields fall back: an empty username becomes
// the email, an empty picture address becomes none, and a first name of the wrong type becomes
// empty.
TEST(UserRecord, FieldsAndTheirDefaults) {
  EXPECT_EQ(user_info(Json::parse(R"({"id": 5})")), std::nullopt);
  const auto user = user_info(Json::parse(R"({"id": "u", "username": "", "email": "e@x", "profile_picture_url": "",
                                              "first_name": 3})"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->username, "e@x");
  EXPECT_EQ(user->profile_picture_url, std::nullopt);
  EXPECT_EQ(user->first_name, "");
}

// Missing keys keep their defaults and unknown ones are ignored, but null, 1, a repeated key or an
// array at the top fails the whole text. The second half shows what the login screen's providers
// become after such a failure.
TEST(ServerSettings, StrictBooleansAndNoKeyTwice) {
  EXPECT_EQ(read_public_settings("{}"), PublicServerSettings{});
  EXPECT_EQ(read_public_settings(R"({"google_login_enabled": true, "other": 1})")->google_login_enabled, true);
  EXPECT_FALSE(read_public_settings(R"({"vk_login_enabled": null})"));
  EXPECT_FALSE(read_public_settings(R"({"vk_login_enabled": 1})"));
  EXPECT_FALSE(read_public_settings(R"({"vk_login_enabled": true, "vk_login_enabled": true})"));
  EXPECT_FALSE(read_public_settings("[]"));
  Service service;
  service.control("POST", "/_control/faults",
                  {{"path", "/server-settings/public"}, {"status", 200}, {"raw_body", R"({"vk_login_enabled": null})"}});
  varkel_base::testing::CapturedLog log("varkel", spdlog::level::warn);
  // The dictated answer has a null where a boolean belongs, so the fetch falls back to the first
  // provider alone and logs one warning.
  EXPECT_EQ(run(network::fetch_login_providers(service.url())), (network::LoginProviders{true, false, false}));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("could not load public login settings: server settings json: "));
  // With the fault spent, the service's own settings turn all three off. The true above therefore
  // came from the fallback and not from the service.
  EXPECT_EQ(run(network::fetch_login_providers(service.url())), (network::LoginProviders{false, false, false}));
}

// Makes a throwaway authority and a server certificate signed by it, then fetches the same
// settings twice: first with the default trust, then with the authority's file added.
TEST(Tls, AServiceCertifiedByAnUnknownAuthorityIsRefusedUntilItIsTrusted) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const auto dir = std::filesystem::temp_directory_path() / ("varkel-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  // The address goes into subjectAltName because a client checks an IP address against that field.
  // The steps are joined by &&, so a failure in any of them shows in the exit status.
  const std::string script =
      "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=throwaway-ca "
      "2>/dev/null && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null"
      " && printf 'subjectAltName=IP:127.0.0.1' > san.ext && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
      "-CAcreateserial -out server.pem -days 1 -extfile san.ext 2>/dev/null";
  ASSERT_EQ(std::system(script.c_str()), 0);
  Service service({"--tls", d + "/server.pem", d + "/server.key"});
  ASSERT_TRUE(service.url().starts_with("https://"));
  auto plain = BoardClient::create(service.url());
  ASSERT_TRUE(plain);
  const auto refused = run(public_server_settings(service.url()));
  ASSERT_FALSE(refused);
  // The certificate is refused before any HTTP answer exists, so the error is one of transport and
  // not a status.
  EXPECT_EQ(refused.error().kind, ClientError::Kind::Transport);
  auto settings = default_settings();
  // The extra authority is given to this client's settings only; the address and the certificate
  // stay the same, so trust is the one thing that differs.
  settings.extra_ca_file = d + "/ca.pem";
  auto trusting = BoardClient::create(service.url(), std::nullopt, settings);
  ASSERT_TRUE(trusting);
  request::Request get{.url = trusting->url({"server-settings", "public"})};
  const auto accepted = run(trusting->call(std::move(get), "server settings"));
  EXPECT_TRUE(accepted) << message(accepted.error());
  std::filesystem::remove_all(dir);
}

// Forces the file store and points the session file into a folder of the test's own. The "state"
// folder inside is deliberately not made here, so a save has to create it; the token file,
// auth.token, lies there beside the session file.
class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir);
    ::setenv("VARKEL_SESSION_FILE", (dir / "state" / "session.json").c_str(), 1);
    ::setenv("VARKEL_TOKEN_STORE", "file", 1);
  }
  void TearDown() override {
    ::unsetenv("VARKEL_SESSION_FILE");
    ::unsetenv("VARKEL_TOKEN_STORE");
    // Each test in this process gets the same folder name, so it must be gone before the next one
    // starts.
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("varkel-token-" + std::to_string(::getpid()));
};

TEST_F(TokenFile, IsReadableByItsOwnerOnlyAndSignOutRemovesIt) {
  ASSERT_TRUE(token_store::save("http://a", "tok"));
  const auto file = dir / "state" / "auth.token";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(token_store::load("http://a"), "tok");
  token_store::clear("http://a");
  // The only entry was cleared, so the file itself goes instead of staying behind as an empty
  // object.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(token_store::load("http://a"), std::nullopt);
}

// Starts from a file that others can read, since the mode of an existing file could otherwise
// survive a save. Then the file is overwritten with blanks, which are no JSON object and so hold
// no sign-in.
TEST_F(TokenFile, ReplacesAWiderFileWithTheOwnersOwnAndReadsBlanksAsNone) {
  const auto file = dir / "state" / "auth.token";
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "old"; }
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(token_store::save("http://a", "tok"));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  { std::ofstream(file, std::ios::trunc) << " \n\t "; }
  EXPECT_EQ(token_store::load("http://a"), std::nullopt);
}

TEST_F(TokenFile, AnEmptySessionFileVariableKeepsNothingAnywhere) {
  ::setenv("VARKEL_SESSION_FILE", "", 1);
  const auto cwd = std::filesystem::current_path();
  // If an empty path were used as a relative one, the files would land in the working directory.
  // Moving that to the test's empty folder makes such a stray file visible.
  std::filesystem::current_path(dir);
  EXPECT_FALSE(token_store::save("http://a", "tok"));
  // Restored before the folder is removed in TearDown, which must not delete the current
  // directory.
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Follows two services through saving, learning a user, changing a token and signing out, checking
// that a step on one leaves the other alone.
TEST_F(TokenFile, KeepsOneSignInPerServiceWithItsUser) {
  ASSERT_TRUE(token_store::save("http://a", token_store::SignIn{"tok-a", "u-anna"}));
  EXPECT_EQ(token_store::load("http://b"), std::nullopt) << "no service is sent another's token";
  ASSERT_TRUE(token_store::save("http://b", "tok-b"));
  EXPECT_EQ(token_store::load_sign_in("http://a"), (token_store::SignIn{"tok-a", "u-anna"}));
  EXPECT_EQ(token_store::load_sign_in("http://b"), (token_store::SignIn{"tok-b", ""}));
  // The same token keeps its user; another token's user is learnt for it alone.
  ASSERT_TRUE(token_store::save("http://a", "tok-a"));
  EXPECT_EQ(token_store::load_sign_in("http://a")->user_id, "u-anna");
  // Succeeds without writing: the token named here is not the stored "tok-b", so its user says
  // nothing about the one kept.
  ASSERT_TRUE(token_store::remember_user("http://b", "a-token-replaced-since", "u-boris"));
  EXPECT_EQ(token_store::load_sign_in("http://b")->user_id, "");
  ASSERT_TRUE(token_store::remember_user("http://b", "tok-b", "u-boris"));
  EXPECT_EQ(token_store::load_sign_in("http://b")->user_id, "u-boris");
  // A new token may belong to another user, so "u-anna" is not carried over to it.
  ASSERT_TRUE(token_store::save("http://a", "tok-a2"));
  EXPECT_EQ(token_store::load_sign_in("http://a"), (token_store::SignIn{"tok-a2", ""}));
  // Signing out of one service leaves the other signed in.
  token_store::clear("http://a");
  EXPECT_EQ(token_store::load("http://a"), std::nullopt);
  EXPECT_EQ(token_store::load("http://b"), "tok-b");
}

// However its API base was written, a service is one service: a final slash names the same.
TEST_F(TokenFile, AFinalSlashOfTheApiBaseNamesTheSameService) {
  ASSERT_TRUE(token_store::save("http://h/api/v1/", token_store::SignIn{"tok", "u-anna"}));
  EXPECT_EQ(token_store::load_sign_in("http://h/api/v1"), (token_store::SignIn{"tok", "u-anna"}));
  ASSERT_TRUE(token_store::remember_user("http://h/api/v1//", "tok", "u-boris"));
  EXPECT_EQ(token_store::load_sign_in("http://h/api/v1/")->user_id, "u-boris");
  token_store::clear("http://h/api/v1");
  EXPECT_EQ(token_store::load("http://h/api/v1/"), std::nullopt);
}

// Empty, ".", ".." and anything with a slash are refused as folder names, yet the save still
// succeeds and keeps the token with an empty user id.
TEST_F(TokenFile, AUserIdThatCannotNameAFolderIsKeptAsUnknown) {
  for (const std::string id : {"", ".", "..", "a/b", "../u-anna", "/"}) {
    EXPECT_FALSE(usable_user_id(id)) << id;
    // The same service is used in each round, so each save replaces the one before.
    ASSERT_TRUE(token_store::save("http://a", token_store::SignIn{"tok", id}));
    EXPECT_EQ(token_store::load_sign_in("http://a"), (token_store::SignIn{"tok", ""})) << id;
  }
  // Only the exact names "." and ".." are special: "..." and ".hidden" are ordinary folder names.
  // A backslash is accepted, since it does not separate folders here.
  for (const std::string id : {"u-anna", "...", ".hidden", "a b", "\u00fc", "a\\b"}) EXPECT_TRUE(usable_user_id(id)) << id;
}

// The earlier file held a token without saying which service it was for. It is neither offered to
// a service nor moved under one; the next save replaces the whole file.
TEST_F(TokenFile, ABareTokenOfTheEarlierLayoutIsUsedForNoServiceAndGoesAtTheNextSignIn) {
  const auto file = dir / "state" / "auth.token";
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "old-token\n"; }
  EXPECT_EQ(token_store::load("http://a"), std::nullopt);
  ASSERT_TRUE(token_store::save("http://b", "tok-b"));
  EXPECT_EQ(token_store::load("http://a"), std::nullopt);
  EXPECT_EQ(token_store::load("http://b"), "tok-b");
  // Reads the raw file, because load would not show old text left behind in it.
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("old-token"), std::string::npos);
  // Signing out removes such a file too.
  { std::ofstream(file, std::ios::trunc) << "old-token\n"; }
  token_store::clear("http://a");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A session bus and a keyring of the test's own (a login keyring under a throwaway password), gone
// with the bus when the test ends.
TEST(SecretService, KeepsTheTokenOutOfTheFolderAndSignOutClearsIt) {
  // The command succeeds only if both programs are found; a machine without them skips the test
  // instead of failing it.
  if (std::system("command -v gnome-keyring-daemon >/dev/null && command -v dbus-daemon >/dev/null") != 0) {
    GTEST_SKIP() << "no gnome-keyring-daemon or dbus-daemon";
  }
  const auto home = std::filesystem::temp_directory_path() / ("varkel-keyring-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  // The bus goes on in the background after --fork, so the pipe can be closed at once. Descriptor
  // 1 is standard output: the address comes as the first line and the process id as the second,
  // which is used at the end to stop the bus.
  FILE* bus = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  char address[512] = {};
  char pid[32] = {};
  ASSERT_TRUE(std::fgets(address, sizeof address, bus) && std::fgets(pid, sizeof pid, bus));
  ::pclose(bus);
  std::string bus_address(address);
  // fgets keeps the newline, which is not part of the address.
  bus_address.pop_back();
  // These are set before the keyring daemon starts, so that it inherits them: it joins the private
  // bus and keeps its files under the temporary folder, away from the user's own keyring.
  for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
           {"DBUS_SESSION_BUS_ADDRESS", bus_address}, {"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()},
           {"VARKEL_SESSION_FILE", (home / "session.json").string()}, {"VARKEL_TOKEN_STORE", "secret-service"}}) {
    ::setenv(name, value.c_str(), 1);
  }
  // The daemon names its control folder once its keyring is unlocked: reading that to the end
  // waits for it to be ready.
  FILE* keyring = ::popen("printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null", "r");
  std::string said;
  for (int c = std::fgetc(keyring); c != EOF; c = std::fgetc(keyring)) said += static_cast<char>(c);
  // The status is that of the last command in the pipeline, the daemon's start, and not that of
  // printf.
  ASSERT_EQ(::pclose(keyring), 0);
  ASSERT_NE(said.find("GNOME_KEYRING_CONTROL="), std::string::npos) << said;
  const auto saved = token_store::save("http://a", token_store::SignIn{"secret-tok", "u-anna"});
  EXPECT_TRUE(saved) << (saved ? "" : saved.error().text);
  EXPECT_EQ(token_store::load_sign_in("http://a"), (token_store::SignIn{"secret-tok", "u-anna"}));
  EXPECT_EQ(token_store::load("http://b"), std::nullopt);
  // The file store would have put auth.token beside session.json; its absence shows that the token
  // went to the Secret Service only.
  EXPECT_FALSE(std::filesystem::exists(home / "auth.token"));
  token_store::clear("http://a");
  EXPECT_EQ(token_store::load("http://a"), std::nullopt);
  ::kill(std::stoi(pid), SIGTERM);
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "VARKEL_SESSION_FILE", "VARKEL_TOKEN_STORE"}) {
    ::unsetenv(name);
  }
  std::error_code ignored;
  // The error code overload does not throw, so trouble in removing the folder does not fail a test
  // that has already made its checks.
  std::filesystem::remove_all(home, ignored);
}

}  // namespace
}  // namespace varkel_client::auth
