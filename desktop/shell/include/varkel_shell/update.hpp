#pragma once
// The one place the application's state changes: one call per message, on the
// user-interface thread, never re-entered. It does no I/O and never waits: what it starts, the
// board session's calls and the file dialogs among them, is its task.
#include <varkel_base/clock.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/players.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/web_views.hpp>

namespace varkel_shell {

// What update reads besides the state: the shell's wall clock and the media players (none unless
// handed in). The board session and the file dialogs are acted on through the tasks it returns.
struct UpdateContext {
  const varkel_base::clock::Clock& clock;
  Players& players = no_players();
  WebViews& web_views = no_web_views();
};

[[nodiscard]] Task update(App& app, Message message, UpdateContext context);

}  // namespace varkel_shell
