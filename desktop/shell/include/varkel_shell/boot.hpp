#pragma once
// The application's first state, built from the session folder's files and the environment.
#include <filesystem>
#include <optional>
#include <string>

#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// Where the application starts from: the addresses, the session folder's files as read, and
// the environment's say.
struct Boot {
  std::string api_base{};
  std::string asset_base{};
  std::optional<std::filesystem::path> window_path{};
  std::optional<std::filesystem::path> session_path{};
  std::optional<std::filesystem::path> prefs_path{};
  std::optional<std::string> session_text{};
  std::optional<std::string> prefs_text{};
  // Already trimmed; none when nothing (or only blanks) is stored.
  std::optional<std::string> stored_token{};
  // VARKEL_BOARD_ID: opened in a tab when none was restored.
  std::optional<std::string> env_board_id{};
  bool env_credentials = false;
};
struct Booted {
  App app;
  Task task;
};
// The first state and what starts with it: the restored tabs written back normalised, the
// stored token's check or the sign-in from the environment, and the service's sign-in
// providers. No board is fetched before the sign-in is settled.
[[nodiscard]] Booted boot(Boot settings, BoardSession& session);

}  // namespace varkel_shell
