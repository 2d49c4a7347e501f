/*
 * Builds the starting App from the boot settings and collects the first tasks into one batch. Tabs
 * are settled before the session gets its active board, and the sign-in state follows from which
 * credentials exist: a stored token wins over environment credentials, and with neither the user
 * starts signed out.
 */
#include <varkel_shell/boot.hpp>

#include <algorithm>

#include <varkel_shell/session_file.hpp>

#include "arms.hpp"

namespace varkel_shell {

Booted boot(Boot settings, BoardSession& session) {
  App app;
  app.config.api_base = std::move(settings.api_base);
  app.config.asset_base_url = std::move(settings.asset_base);
  app.config.window_path = std::move(settings.window_path);
  app.config.session_path = std::move(settings.session_path);
  app.config.prefs_path = std::move(settings.prefs_path);
  app.sign_in.env_credentials = settings.env_credentials;

  auto restored = read_session(settings.session_text);
  app.tabs.open.insert(app.tabs.open.end(), restored.boards.begin(), restored.boards.end());
  // The environment's board is used only when the saved session restored none; its tab then
  // becomes the active one.
  if (restored.boards.empty() && settings.env_board_id) {
    app.tabs.open.push_back(Tab{*settings.env_board_id, std::string(kUntitled)});
    restored.active = app.tabs.open.size() - 1;
  }
  // At least one tab must be open here, since size() - 1 wraps on an empty list. With 3 tabs, a
  // restored index of 7 becomes 2.
  app.tabs.active = std::min(restored.active, app.tabs.open.size() - 1);
  session.set_active(app.tabs.open[app.tabs.active].board_id);
  app.home.boards_view_mode = read_prefs(settings.prefs_text);

  std::vector<Task> tasks{save_session(app)};
  if (settings.stored_token) {
    app.sign_in.token = std::move(settings.stored_token);
    session.set_auth(app.config.api_base, *app.sign_in.token);
    app.sign_in.auth = AuthState::Checking;
    tasks.push_back(arms::check_token_task(app, 0.0));
  } else if (app.sign_in.env_credentials) {
    app.sign_in.auth = AuthState::Checking;
    tasks.push_back(arms::env_login_task(app));
  } else {
    app.sign_in.auth = AuthState::SignedOut;
  }
  tasks.push_back(Task::call(FetchLoginProviders{
      app.config.api_base, [](Providers answer) { return Message::make<Tag::LoginProvidersLoaded>(answer); }}));
  return Booted{std::move(app), Task::batch(std::move(tasks))};
}

}  // namespace varkel_shell
