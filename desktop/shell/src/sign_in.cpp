#include <algorithm>
#include <cctype>
#include <string_view>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_base/url.hpp>
#include <varkel_shell/home.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

Message login_result(TextResult result) { return Message::make<Tag::LoginResult>(std::move(result)); }

Message oauth_ready(Done done) { return Message::make<Tag::NativeOAuthReady>(std::move(done)); }

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// An absolute address starts with its scheme: a letter, then letters, digits, "+", "-" or ".".
bool has_scheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(address[0])) == 0)
    return false;
  return std::ranges::all_of(address.substr(0, colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
  });
}

// The provider's sign-in page on the service, told to come back to the web login page; none
// when the service's address is relative.
std::optional<std::string> oauth_start_address(const App& app, OAuthProvider provider) {
  const std::string start = fmt::format("{}/oauth/{}", without_trailing_slashes(app.config.api_base),
                                        provider == OAuthProvider::Yandex ? "yandex" : "vk");
  if (!has_scheme(start)) return std::nullopt;
  const std::string back = fmt::format("{}/login?desktop=oauth", without_trailing_slashes(app.config.asset_base_url));
  return fmt::format("{}{}redirect={}", start, start.find('?') == std::string::npos ? '?' : '&',
                     varkel_base::url::urlencode(back));
}

Task open_oauth_view(const App& app, const OAuthView& view) {
  auto start = oauth_start_address(app, view.provider);
  if (!start) return Task::emit(oauth_ready(std::unexpected("OAuth URL: relative URL without a base")));
  if (!view.window) return Task::emit(oauth_ready(std::unexpected("Окно приложения уже закрыто")));
  return Task::sign_in_view(std::move(*start), app.config.api_base, app.window.size.value_or(Size{1024.0F, 768.0F}),
                            oauth_ready);
}

// The token is no good: it is forgotten here and in the store, and the environment's
// credentials are tried when they were given.
Task forget_token(App& app) {
  app.sign_in.token.reset();
  app.sign_in.retry_ms.reset();
  std::vector<Task> tasks{Task::clear_token(app.config.api_base)};
  if (app.sign_in.env_credentials) {
    app.sign_in.auth = AuthState::Checking;
    tasks.push_back(env_login_task(app));
  } else {
    app.sign_in.auth = AuthState::SignedOut;
  }
  return Task::batch(std::move(tasks));
}

Task token_checked(App& app, TokenCheck check) {
  // The answer about a token that is no longer the one in use (a sign-in settled meanwhile).
  if (app.sign_in.auth != AuthState::Checking || !app.sign_in.token) return Task::none();
  switch (check) {
    case TokenCheck::Accepted:
      app.sign_in.auth = AuthState::SignedIn;
      app.sign_in.retry_ms.reset();
      update_log()->debug("signed in with the stored token");
      return after_login_tasks(app);
    case TokenCheck::Unknown:
      break;
    case TokenCheck::Rejected:
      return forget_token(app);
  }
  app.sign_in.retry_ms = app.sign_in.retry_ms ? std::min(*app.sign_in.retry_ms * 2.0, kAuthRetryMaxMs) : kAuthRetryFirstMs;
  update_log()->warn("the service could not check the stored sign-in; checking again in {} s", *app.sign_in.retry_ms / 1000.0);
  return check_token_task(app, *app.sign_in.retry_ms);
}

}  // namespace

Task check_token_task(const App& app, double after_ms) {
  return Task::call(ValidateSession{app.config.api_base, app.sign_in.token.value_or(""), after_ms,
                                    [](TokenCheck check) { return Message::make<Tag::AuthChecked>(check); }});
}

Task env_login_task(const App& app) { return Task::call(EnvLogin{app.config.api_base, login_result}); }

Task after_login_tasks(const App& app) {
  std::vector<Task> tasks{
      refresh_boards_task(app),
      Task::call(FetchProjects{app.config.api_base, app.sign_in.token,
                               [](HomeProjects projects) { return Message::make<Tag::ProjectList>(std::move(projects)); }}),
      Task::call(FetchMe{app.config.api_base, app.sign_in.token, [](MaybeUser user) { return Message::make<Tag::MeLoaded>(std::move(user)); }}),
      Task::call(FetchPrefs{app.config.api_base, app.sign_in.token,
                            [](ColorLists lists) { return Message::make<Tag::ColorPrefsLoaded>(std::move(lists)); }}),
      Task::call(PrefetchFonts{}),
  };
  if (const auto& board_id = app.tabs.open[app.tabs.active].board_id) tasks.push_back(board_load_task(app, *board_id));
  return Task::batch(std::move(tasks));
}

Task sign_in(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::AuthChecked:
      return token_checked(app, message.get<Tag::AuthChecked>());
    case Tag::LoginResult: {
      const auto& result = message.get<Tag::LoginResult>();
      if (!result) {
        // A late failure (an abandoned browser sign-in timing out) says nothing about the
        // sign-in that has succeeded since.
        if (app.sign_in.auth == AuthState::SignedIn) {
          update_log()->warn("sign-in failed after the user was signed in: {}", result.error());
          return Task::none();
        }
        app.sign_in.busy = false;
        app.sign_in.error = result.error();
        app.sign_in.auth = AuthState::SignedOut;
        update_log()->debug("sign-in failed: {}", result.error());
        return Task::none();
      }
      app.sign_in.token = *result;
      auto auth = Task::on_board([api_base = app.config.api_base, token = *app.sign_in.token](BoardSession& session) {
        session.set_auth(api_base, token);
      });
      app.sign_in.auth = AuthState::SignedIn;
      app.sign_in.retry_ms.reset();
      app.sign_in.busy = false;
      app.sign_in.error.reset();
      app.sign_in.password_input.clear();
      update_log()->debug("signed in");
      return Task::batch({std::move(auth), Task::save_token(app.config.api_base, *app.sign_in.token), after_login_tasks(app)});
    }
    case Tag::LoginShowEmail:
    case Tag::LoginHideEmail:
      app.sign_in.email_form = message.tag() == Tag::LoginShowEmail;
      app.sign_in.error.reset();
      return Task::none();
    case Tag::LoginEmailInput:
      app.sign_in.email_input = message.get<Tag::LoginEmailInput>().value;
      return Task::none();
    case Tag::LoginPwInput:
      app.sign_in.password_input = message.get<Tag::LoginPwInput>().value;
      return Task::none();
    case Tag::LoginSubmit: {
      // The button stays pressable while a sign-in runs; a second request would race the first
      // (two tokens, or an error shown after a success).
      if (app.sign_in.busy) return Task::none();
      const auto email = trim_blanks(app.sign_in.email_input);
      if (email.empty() || app.sign_in.password_input.empty()) return Task::none();
      app.sign_in.busy = true;
      app.sign_in.error.reset();
      ++app.sign_in.generation;
      return Task::call(LoginEmail{app.config.api_base, std::string(email), app.sign_in.password_input, login_result});
    }
    case Tag::LoginGoogle:
      if (app.sign_in.busy) return Task::none();
      app.sign_in.busy = true;
      app.sign_in.error.reset();
      ++app.sign_in.generation;
      return Task::call(GoogleLogin{app.config.api_base, login_result});
    case Tag::LoginProvider:
      if (app.sign_in.busy) return Task::none();
      app.sign_in.busy = true;
      app.sign_in.error.reset();
      ++app.sign_in.generation;
      return Task::window_id([provider = message.get<Tag::LoginProvider>()](std::optional<WindowId> window) {
        return Message::make<Tag::OpenOAuthView>(OAuthView{provider, window});
      });
    case Tag::OpenOAuthView:
      app.sign_in.web_sign_in = app.sign_in.generation;
      return open_oauth_view(app, message.get<Tag::OpenOAuthView>());
    case Tag::NativeOAuthReady:
      // Success leaves the sign-in running in the web view; its token comes with the tick.
      if (const auto& ready = message.get<Tag::NativeOAuthReady>(); !ready) {
        app.sign_in.busy = false;
        app.sign_in.error = ready.error();
      }
      return Task::none();
    case Tag::LoginProvidersLoaded: {
      const auto& providers = message.get<Tag::LoginProvidersLoaded>();
      app.sign_in.providers = providers;
      update_log()->debug("sign-in providers: google {}, yandex {}, vk {}", providers.google, providers.yandex,
                          providers.vk);
      return Task::none();
    }
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
