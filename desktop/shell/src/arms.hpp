#pragma once
// The arms of update for the tabs and the sign-in, and the tasks they share with the boot.
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_load.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/session_file.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell::arms {

// The stored token's check, after `after_ms` when it is a retry.
[[nodiscard]] Task check_token_task(const App& app, double after_ms);
[[nodiscard]] Task env_login_task(const App& app);
// What every successful sign-in starts, as one batch in this order: the board list, the
// projects, the user, the colour preferences, and the active board's load when a board tab is
// active.
[[nodiscard]] Task after_login_tasks(const App& app, BoardSession& session);

// SelectTab, CloseTab, TabHover, BoardFetched, OpenBoard, BoardMemberAvatars.
[[nodiscard]] Task tabs(App& app, const Message& message, BoardSession& session);
// The sign-in screen's messages, the token check's and the sign-in's answers, and the lists
// and the user that follow a sign-in.
[[nodiscard]] Task sign_in(App& app, const Message& message, BoardSession& session);

}  // namespace varkel_shell::arms
