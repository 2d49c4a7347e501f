#pragma once
// The texts of the session folder's small files: the open board tabs with the active one, and
// the home list layout. Reading never fails: whatever cannot be used falls back to the default.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/app.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// The title of a board whose name is not known.
inline constexpr std::string_view kUntitled = "Без названия";

struct RestoredTabs {
  std::vector<Tab> boards;  // board tabs only, in file order
  std::size_t active = 0;   // as requested, not yet clamped
  friend bool operator==(const RestoredTabs&, const RestoredTabs&) = default;
};
// None (no file) and text that is not JSON restore nothing.
[[nodiscard]] RestoredTabs read_session(std::optional<std::string_view> text);
// Compact, keys in order; the Home tab is not listed.
[[nodiscard]] std::string session_text(const std::vector<Tab>& tabs, std::size_t active);

// The session file written with the tabs as they are now; none without a session file.
[[nodiscard]] Task save_session(const App& app);

// The board list's layout kept in the preferences file: a missing file, text that is not a JSON
// object and any value but "list" give the grid.
[[nodiscard]] ListLayout read_prefs(std::optional<std::string_view> text);
// The preferences file's text with "boardView" set and every other key kept as it was (keys of
// another version among them); text that is no JSON object starts from an empty one.
[[nodiscard]] std::string prefs_with_board_view(std::optional<std::string_view> text, ListLayout view);

}  // namespace varkel_shell
