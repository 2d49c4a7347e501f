#pragma once
// The one place the application's state changes: one call per message, on the
// user-interface thread, never re-entered. It does no I/O; what it starts is its task.
#include <varkel_base/clock.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/players.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/web_views.hpp>

namespace varkel_shell {

// What update reads and stamps besides the state: the shell's wall clock, the session, and the
// media players (none unless handed in). The file dialogs are tasks it returns.
struct UpdateContext {
  const varkel_base::clock::Clock& clock;
  BoardSession& session;
  Players& players = no_players();
  WebViews& web_views = no_web_views();
};

[[nodiscard]] Task update(App& app, Message message, UpdateContext context);

}  // namespace varkel_shell
