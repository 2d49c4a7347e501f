#pragma once
// The home screen's content as the views show it: which page, and the boards and projects each
// of its lists holds, searched, filtered and sorted. It works on indices into the state's lists
// and copies only the strings the rows keep.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/app.hpp>

namespace varkel_shell::home_content {

// The search as it compares: blanks at either end removed, then lower-cased in full.
[[nodiscard]] std::string search_query(std::string_view text);
// The indices of the boards (projects) whose lower-cased title (name) holds the query, in the
// service's order; every index for an empty query.
[[nodiscard]] std::vector<std::size_t> search_boards(const HomeBoards& boards, std::string_view query);
[[nodiscard]] std::vector<std::size_t> search_projects(const HomeProjects& projects, std::string_view query);
// Stable sorts of those indices: by `created_at` as bytes (an empty one the smallest), or by the
// lower-cased title (name) as UTF-8 bytes.
void sort_boards(const HomeBoards& boards, std::vector<std::size_t>& order, SortBy by);
void sort_projects(const HomeProjects& projects, std::vector<std::size_t>& order, SortBy by);

// Only the exact key "list" lays a list out as a table.
[[nodiscard]] ListLayout layout_of(std::string_view key);

// "You" for the signed-in user's own board, else the owner's name, else "—".
[[nodiscard]] std::string owner_text(const App& app, const HomeBoard& board);
// The name of the board's project, empty when no loaded project has its id.
[[nodiscard]] std::string project_label(const App& app, const HomeBoard& board);

// A grid row: up to three items and the empty places that keep each card a third wide.
template <class T>
struct GridRow {
  std::vector<T> items;
  std::size_t spaces = 0;
  friend bool operator==(const GridRow&, const GridRow&) = default;
};

template <class T>
[[nodiscard]] std::vector<GridRow<T>> chunk_three(const std::vector<T>& items) {
  std::vector<GridRow<T>> rows;
  for (std::size_t i = 0; i < items.size(); i += 3) {
    GridRow<T> row;
    for (std::size_t j = i; j < items.size() && j < i + 3; ++j) row.items.push_back(items[j]);
    row.spaces = 3 - row.items.size();
    rows.push_back(std::move(row));
  }
  return rows;
}

// A board as its card or row shows it.
struct BoardRow {
  std::string id;
  std::string title;
  bool favorite = false;
  std::string created_label;
  std::string project_label;
  std::string owner;
  bool has_preview = false;
  friend bool operator==(const BoardRow&, const BoardRow&) = default;
};

struct ProjectRow {
  std::string id;
  std::string name;
  bool favorite = false;
  std::string created_label;
  friend bool operator==(const ProjectRow&, const ProjectRow&) = default;
};

enum class Page : std::uint8_t { Dashboard, Boards, Projects, ProjectPage, Settings };

// The page shown and its lists; the lists of the other pages are empty.
struct HomeContent {
  Page page = Page::Dashboard;
  // The dashboard: the first six boards, the first six starred ones, the first two projects.
  std::vector<BoardRow> recent;
  std::vector<BoardRow> starred;
  std::vector<ProjectRow> recent_projects;
  // The boards and projects sections, and the open project's boards.
  std::vector<BoardRow> boards;
  std::vector<ProjectRow> projects;
  friend bool operator==(const HomeContent&, const HomeContent&) = default;
};

inline constexpr std::size_t kDashboardBoards = 6;
inline constexpr std::size_t kDashboardProjects = 2;

// The page the content shows: a project's page while one is open, else the section's.
[[nodiscard]] Page page_of(const App& app);
[[nodiscard]] HomeContent home_content(const App& app);

// The account page's buttons: a profile save needs a display name that is not blank, a password
// change a new password of at least kMinPasswordLength characters; neither while it runs.
inline constexpr std::size_t kMinPasswordLength = 8;
[[nodiscard]] bool profile_save_enabled(const App& app);
[[nodiscard]] bool password_change_enabled(const App& app);

}  // namespace varkel_shell::home_content
