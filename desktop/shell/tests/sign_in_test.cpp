// The sign-in arms: the stored token's three answers, every sign-in's result, the form, and
// what a successful sign-in starts.
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;

// The lists are compared element by element, so this is also the order in which the tasks must
// appear after a successful sign-in.
const Lines kAfterLogin{"boards", "projects", "me", "prefs", "fonts"};

// The starting point is an app launched with a stored token that is still being checked. Tests
// that need the sign-in form set the state to signed out first.
struct SignIn {
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  // A lambda builds the app because its nested fields have to be set before the member is
  // initialised.
  App app = [] {
    App app;
    app.config.api_base = "http://api";
    app.sign_in.auth = AuthState::Checking;
    app.sign_in.token = "stored";
    return app;
  }();

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
};

// The head is taken by value, so it can be extended and returned without changing the caller's
// list.
Lines plus(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Each row is one transition: the state and message going in, then the state, token and started
// tasks expected. The token is "stored" before every row, so an expected "stored" means the
// message left it alone.
TEST(SignInTest, EveryRowOfTheStateTable) {
  struct Case {
    const char* name;
    AuthState from;
    bool env_credentials;
    Message message;
    AuthState to;
    std::optional<std::string> token;
    Lines started;
  };
  // A rejected token is cleared, and with credentials in the environment the state stays at
  // checking while they are tried. An unknown verdict keeps the token, because a service that
  // can't answer has not refused it. A failed login doesn't remove the token either, and doesn't
  // start the environment login again, which could otherwise repeat without end.
  const Case cases[] = {
      {"accepted", AuthState::Checking, false, Message::make<Tag::AuthChecked>(TokenCheck::Accepted),
       AuthState::SignedIn, "stored", kAfterLogin},
      {"rejected, credentials in the environment", AuthState::Checking, true,
       Message::make<Tag::AuthChecked>(TokenCheck::Rejected), AuthState::Checking, std::nullopt,
       {"clear token", "env login"}},
      {"rejected", AuthState::Checking, false, Message::make<Tag::AuthChecked>(TokenCheck::Rejected),
       AuthState::SignedOut, std::nullopt, {"clear token"}},
      {"not judged", AuthState::Checking, true, Message::make<Tag::AuthChecked>(TokenCheck::Unknown),
       AuthState::Checking, "stored", {"check stored after 2000"}},
      {"a token while checking", AuthState::Checking, false, Message::make<Tag::LoginResult>(TextResult("new")),
       AuthState::SignedIn, "new", plus({"save token new"}, kAfterLogin)},
      {"a token while signed out", AuthState::SignedOut, false, Message::make<Tag::LoginResult>(TextResult("new")),
       AuthState::SignedIn, "new", plus({"save token new"}, kAfterLogin)},
      {"an error while checking", AuthState::Checking, true,
       Message::make<Tag::LoginResult>(TextResult(std::unexpected("login failed: HTTP 401 Unauthorized"))),
       AuthState::SignedOut, "stored", {}},
      {"an error after a success", AuthState::SignedIn, false,
       Message::make<Tag::LoginResult>(TextResult(std::unexpected("timed out"))), AuthState::SignedIn, "stored", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is rebuilt for each row, so no state carries over from one transition to the
    // next.
    SignIn s;
    s.app.sign_in.auth = c.from;
    s.app.sign_in.env_credentials = c.env_credentials;
    // Capturing starts before the message is sent, since the warning is written while it is
    // handled.
    varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
    const auto task = s.send(c.message);
    EXPECT_EQ(s.app.sign_in.auth, c.to);
    EXPECT_EQ(s.app.sign_in.token, c.token);
    EXPECT_EQ(testing::lines(task), c.started);
    // A late failure must not disturb a user who is already signed in: it shows no error in the
    // form and leaves only a warning in the log.
    if (c.from == AuthState::SignedIn) {
      EXPECT_FALSE(s.app.sign_in.error);
      EXPECT_EQ(log.lines(), Lines{"sign-in failed after the user was signed in: timed out"});
    }
  }
}

// The wait doubles with each unknown answer and stops growing at 30 seconds: 2000, 4000, 8000,
// 16000, then 30000 instead of 32000.
TEST(SignInTest, AServiceThatCannotJudgeTheTokenIsAskedAgainLaterAndLater) {
  SignIn s;
  Lines started;
  // Six rounds reach the limit twice, which shows that the wait stays there and doesn't start
  // over.
  for (int i = 0; i < 6; ++i) {
    const auto lines = testing::lines(s.send(Message::make<Tag::AuthChecked>(TokenCheck::Unknown)));
    started.insert(started.end(), lines.begin(), lines.end());
  }
  EXPECT_EQ(started, (Lines{"check stored after 2000", "check stored after 4000", "check stored after 8000",
                            "check stored after 16000", "check stored after 30000", "check stored after 30000"}));
  EXPECT_EQ(s.app.sign_in.auth, AuthState::Checking);
  // Once it answers, the offline state ends.
  EXPECT_EQ(testing::lines(s.send(Message::make<Tag::AuthChecked>(TokenCheck::Accepted))), kAfterLogin);
  // An accepted token also clears the wait, so it no longer marks the app as offline.
  EXPECT_EQ(s.app.sign_in.retry_ms, std::nullopt);
}

TEST(SignInTest, SubmitSendsTheTrimmedEmailAndThePasswordAsTyped) {
  SignIn s;
  s.app.sign_in.auth = AuthState::SignedOut;
  // The first pair has an email of blanks alone, the second an empty password. Either is enough to
  // stop the submit before it sets the busy flag.
  const std::pair<const char*, const char*> nothing_sent[] = {{"  \t ", "pw"}, {"seed@x", ""}};
  for (const auto& [email, password] : nothing_sent) {
    s.send(Message::make<Tag::LoginEmailInput>(Text{email}));
    s.send(Message::make<Tag::LoginPwInput>(Text{password}));
    EXPECT_TRUE(s.send(Message::make<Tag::LoginSubmit>()).is_none());
    EXPECT_FALSE(s.app.sign_in.busy);
  }
  // An error from an earlier attempt is planted here to show that a new submit removes it.
  s.app.sign_in.error = "old";
  s.send(Message::make<Tag::LoginEmailInput>(Text{"  seed@x "}));
  s.send(Message::make<Tag::LoginPwInput>(Text{" pw "}));
  // The brackets make the spaces visible: the email loses its outer ones, the password keeps them,
  // as they may be part of it.
  EXPECT_EQ(testing::lines(s.send(Message::make<Tag::LoginSubmit>())), Lines{"login [seed@x] [ pw ]"});
  EXPECT_TRUE(s.app.sign_in.busy);
  EXPECT_FALSE(s.app.sign_in.error);

  s.send(Message::make<Tag::LoginResult>(TextResult("tok")));
  // Trimming affects the request, not the field, which still holds what was typed. The password is
  // wiped once the sign-in has succeeded.
  EXPECT_EQ(s.app.sign_in.email_input, "  seed@x ");
  EXPECT_EQ(s.app.sign_in.password_input, "");
  EXPECT_FALSE(s.app.sign_in.busy);
  // The session must receive the new token with the base address, or its later requests would not
  // be made as this user.
  EXPECT_EQ(s.session.auth, std::pair(std::string("http://api"), std::string("tok")));
}

TEST(SignInTest, AFailureShowsItsTextAndTheFormSwitchesClearIt) {
  SignIn s;
  // The busy flag is set by hand to stand for a running sign-in, whose failure has to release the
  // form.
  s.app.sign_in.busy = true;
  s.send(Message::make<Tag::LoginResult>(TextResult(std::unexpected("login failed: HTTP 401 Unauthorized"))));
  EXPECT_EQ(s.app.sign_in.error, "login failed: HTTP 401 Unauthorized");
  EXPECT_FALSE(s.app.sign_in.busy);
  s.send(Message::make<Tag::LoginShowEmail>());
  EXPECT_TRUE(s.app.sign_in.email_form);
  // Switching to the email form drops the error, so it isn't read as the result of an attempt not
  // yet made.
  EXPECT_FALSE(s.app.sign_in.error);
  s.send(Message::make<Tag::LoginHideEmail>());
  EXPECT_FALSE(s.app.sign_in.email_form);
  EXPECT_EQ(testing::lines(s.send(Message::make<Tag::LoginGoogle>())), Lines{"google"});
  EXPECT_TRUE(s.app.sign_in.busy);
}

// The busy flag guards both ways to sign in. Without it a double press would start two logins, and
// the later answer could overwrite the first.
TEST(SignInTest, ASecondPressWhileASignInRunsStartsNothing) {
  struct Case {
    const char* name;
    Message message;
    Lines first;
  };
  const Case cases[] = {{"e-mail", Message::make<Tag::LoginSubmit>(), {"login [seed@x] [pw]"}},
                        {"browser", Message::make<Tag::LoginGoogle>(), {"google"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignIn s;
    s.app.sign_in.auth = AuthState::SignedOut;
    // Both fields are filled for the browser row too, though it doesn't use them, so the two rows
    // can share one body.
    s.send(Message::make<Tag::LoginEmailInput>(Text{"seed@x"}));
    s.send(Message::make<Tag::LoginPwInput>(Text{"pw"}));
    EXPECT_EQ(testing::lines(s.send(c.message)), c.first);
    EXPECT_TRUE(s.send(c.message).is_none());
    EXPECT_TRUE(s.app.sign_in.busy);
    // Once the first has failed, the next press tries again.
    s.send(Message::make<Tag::LoginResult>(TextResult(std::unexpected("login failed"))));
    // The e-mail row expects the same line again, so a failure must keep the password as well as
    // release the busy flag.
    EXPECT_EQ(testing::lines(s.send(c.message)), c.first);
  }
}

TEST(SignInTest, TheRestoredBoardLoadsLastInTheSameBatchAsTheLists) {
  SignIn s;
  s.app.tabs.open.push_back(Tab{"b", "B"});
  // Index 1 is the tab pushed above, as the fetch of "b" in the expected list shows.
  s.app.tabs.active = 1;
  // The board's requests come after the lists but within the same task, so no further message is
  // needed to start them.
  EXPECT_EQ(testing::lines(s.send(Message::make<Tag::AuthChecked>(TokenCheck::Accepted))),
            plus(kAfterLogin, {"fetch b", "members b"}));
}

TEST(SignInTest, TheUserAndTheListsAreKeptAndTheUserIsNamedToTheBoards) {
  SignIn s;
  s.send(Message::make<Tag::MeLoaded>(MaybeUser(UserInfo{"u1", "anna", "a@x", "Anna", "K", std::nullopt})));
  // The session gets the user name "anna", not the display name "Anna" given in the same record.
  EXPECT_EQ(s.session.user, std::pair(std::string("u1"), std::string("anna")));
  EXPECT_EQ(s.app.sign_in.user->email, "a@x");
  // An answer without a user clears the one kept before; it isn't ignored.
  s.send(Message::make<Tag::MeLoaded>(MaybeUser()));
  EXPECT_FALSE(s.app.sign_in.user);
  s.send(Message::make<Tag::BoardList>(HomeBoards{HomeBoard{"b", "Roadmap", "", "", std::nullopt, false}}));
  s.send(Message::make<Tag::ProjectList>(HomeProjects{}));
  ASSERT_TRUE(s.app.home.boards);
  EXPECT_EQ(s.app.home.boards->at(0).title, "Roadmap");
  // An empty list still counts as loaded, so "no projects" can be told apart from "not loaded
  // yet".
  EXPECT_TRUE(s.app.home.projects);
}


// Plays the toolkit's reply to the request for a window; an empty value means that there was none.
// The task must be a window query, otherwise std::get throws.
Message window_answer(const Task& job, std::optional<WindowId> window) {
  return std::get<task::WindowQuery>(job.value()).then(window);
}

// The sign-in takes two steps, since the web view needs a window to sit on: the press asks for the
// window, and the answer opens the page. Busy is set at the first step, so a second provider can't
// start in between.
TEST(SignInTest, AProviderSignInOpensItsPageInAWebViewOverTheWindow) {
  SignIn s;
  s.app.sign_in.auth = AuthState::SignedOut;
  // Both addresses end in a slash, which must not be doubled in the page address or in the
  // redirect.
  s.app.config.api_base = "http://api/";
  s.app.config.asset_base_url = "http://web:8080/";
  s.app.window.size = Size{800.0F, 600.0F};
  const auto asked = s.send(Message::make<Tag::LoginProvider>(OAuthProvider::Vk));
  EXPECT_TRUE(s.app.sign_in.busy);
  // A second press while the first runs starts nothing.
  EXPECT_TRUE(s.send(Message::make<Tag::LoginProvider>(OAuthProvider::Yandex)).is_none());

  const auto opened = s.send(window_answer(asked, WindowId{1}));
  EXPECT_EQ(testing::lines(opened),
            Lines{"sign-in view http://api/oauth/vk?redirect=http%3A%2F%2Fweb%3A8080%2Flogin%3Fdesktop%3Doauth "
                  "cookies of http://api/ at 800 x 600"});
  // A ready view means that the page has opened, not that the user has signed in, so the app stays
  // busy.
  s.send(Message::make<Tag::NativeOAuthReady>(Done{}));
  EXPECT_TRUE(s.app.sign_in.busy);
  EXPECT_FALSE(s.app.sign_in.error);
}

TEST(SignInTest, AWebViewThatCannotOpenShowsWhy) {
  struct Case {
    const char* name;
    std::string api_base;
    std::optional<WindowId> window;
    std::string error;
  };
  // The first row fails because the window is gone, the second because an empty base can't be made
  // into an address. Each must give its own text.
  const Case cases[] = {
      {"no window", "http://api", std::nullopt, "Окно приложения уже закрыто"},
      {"no address", "", WindowId{1}, "OAuth URL: relative URL without a base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignIn s;
    s.app.sign_in.auth = AuthState::SignedOut;
    s.app.config.api_base = c.api_base;
    const auto asked = s.send(Message::make<Tag::LoginProvider>(OAuthProvider::Yandex));
    const auto answer = s.send(window_answer(asked, c.window));
    // The failure comes back as a message to be sent rather than as a direct change, so the test
    // has to pass it on before checking the state.
    ASSERT_EQ(testing::lines(answer), Lines{"emit NativeOAuthReady"});
    s.send(std::get<task::Emit>(answer.value()).message);
    // Releasing the busy flag lets the user try again after the error is shown.
    EXPECT_FALSE(s.app.sign_in.busy);
    EXPECT_EQ(s.app.sign_in.error, c.error);
  }
}

}  // namespace
}  // namespace varkel_shell
