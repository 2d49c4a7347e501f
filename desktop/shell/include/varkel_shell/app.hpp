#pragma once
// The application's state: what `update` changes and the views read.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <varkel_shell/records.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// The Home tab (no board) or a board tab.
struct Tab {
  std::optional<std::string> board_id;
  std::string title;
  friend bool operator==(const Tab&, const Tab&) = default;
};

enum class AuthState : std::uint8_t { Checking, SignedOut, SignedIn };

struct App {
  std::string api_base;
  // As configured, trailing slashes kept; the asset fetcher holds the trimmed form.
  std::string asset_base_url;
  // Where the window size is kept; none when there is no session folder.
  std::optional<std::filesystem::path> window_path;

  std::vector<Tab> tabs{Tab{std::nullopt, "Home"}};
  std::size_t active_tab = 0;
  AuthState auth = AuthState::Checking;

  bool google_login_enabled = true;
  bool yandex_login_enabled = false;
  bool vk_login_enabled = false;

  std::optional<Size> window_size;
  // The last window resize not yet written to the window file.
  std::optional<double> resize_pending_since;
  Vec2 pointer_position;
  bool timer_panel_visible = false;
};

// Where the application starts from: the addresses and the window file's place.
struct Boot {
  std::string api_base;
  std::string asset_base;
  std::optional<std::filesystem::path> window_path;
};
struct Booted {
  App app;
  Task task;
};
// The first state and what starts with it: the service's sign-in providers are asked for.
[[nodiscard]] Booted boot(Boot settings);

}  // namespace varkel_shell
