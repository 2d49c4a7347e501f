#pragma once
// Loading one board: its data fetched into the board session unless the board is built already,
// and its members' avatars.
#include <string>

#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// The board's data fetched into the board session.
[[nodiscard]] Task board_fetch_task(const App& app, const std::string& board_id);
// The board's data fetched unless the board is loaded already (the session told the background
// it is to be built with), and its members' avatars.
[[nodiscard]] Task board_load_task(const App& app, const std::string& board_id);

}  // namespace varkel_shell
