/*
 * Works out what the home screen shows from the app state, without changing that state.
 * home_content picks a page, has the search functions produce indexes into the stored lists,
 * filters or sorts these where the page calls for it, and turns what is left into rows. Working on
 * indexes leaves the stored lists in their own order. The search functions expect a query that
 * search_query has already trimmed and lowered.
 */
#include <varkel_shell/home_content.hpp>

#include <algorithm>

#include <varkel_shell/text.hpp>

#include "arms.hpp"

namespace varkel_shell::home_content {
namespace {

// Keeps the indexes of the items whose lowered text contains the query, in list order. The query
// itself is not lowered here: "план" finds "План работ", but "План" would find nothing. An empty
// query keeps every item.
template <class Items, class Text>
std::vector<std::size_t> search(const Items& items, std::string_view query, Text text_of) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (query.empty() || text::lower(text_of(items[i])).find(query) != std::string::npos) kept.push_back(i);
  return kept;
}

// An empty text is the smallest: first in ascending order, last in descending.
template <class Items, class Key>
void sort_by(const Items& items, std::vector<std::size_t>& order, SortBy by, Key name_of) {
  // The return type is spelled out as a reference; without it the lambda would copy a string at
  // each comparison.
  const auto created = [&](std::size_t i) -> const std::string& { return items[i].created_at; };
  switch (by) {
    case SortBy::NewestFirst:
      // Dates are compared as text, which follows time as long as the stamps sort alike both ways.
      // Equal stamps keep their incoming order.
      std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return created(a) > created(b); });
      return;
    case SortBy::OldestFirst:
      std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return created(a) < created(b); });
      return;
    case SortBy::ByName:
      // Both names are lowered, so "alpha" comes before "Beta"; by plain bytes the capital would
      // come first.
      std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        return text::lower(name_of(items[a])) < text::lower(name_of(items[b]));
      });
      return;
  }
}

const std::string& title_of(const HomeBoard& board) { return board.title; }
const std::string& name_of(const HomeProject& project) { return project.name; }

// The caller supplies the label: a project's page already has the name, while the other pages look
// it up with project_label.
BoardRow board_row(const App& app, const HomeBoard& board, std::string label) {
  return BoardRow{board.id,          board.title,         board.is_favorite, board.created_label,
                  std::move(label),  owner_text(app, board), app.home.thumbs.contains(board.id)};
}

ProjectRow project_row(const HomeProject& project) {
  return ProjectRow{project.id, project.name, project.is_favorite, project.created_label};
}


}  // namespace

std::string search_query(std::string_view text) { return text::lower(arms::trim_blanks(text)); }

std::vector<std::size_t> search_boards(const HomeBoards& boards, std::string_view query) {
  return search(boards, query, title_of);
}

std::vector<std::size_t> search_projects(const HomeProjects& projects, std::string_view query) {
  return search(projects, query, name_of);
}

void sort_boards(const HomeBoards& boards, std::vector<std::size_t>& order, SortBy by) {
  sort_by(boards, order, by, title_of);
}

void sort_projects(const HomeProjects& projects, std::vector<std::size_t>& order, SortBy by) {
  sort_by(projects, order, by, name_of);
}

// An open project wins over the section, so the section underneath is still there when the project
// is closed.
Page page_of(const App& app) {
  if (app.home.open_project) return Page::ProjectPage;
  switch (app.home.section) {
    case HomeSection::Settings: return Page::Settings;
    case HomeSection::Boards: return Page::Boards;
    case HomeSection::Projects: return Page::Projects;
    case HomeSection::Dashboard: break;
  }
  return Page::Dashboard;
}

// An unknown or empty key falls back to the grid.
ListLayout layout_of(std::string_view key) { return key == "list" ? ListLayout::List : ListLayout::Grid; }

std::string owner_text(const App& app, const HomeBoard& board) {
  // The empty-id test keeps a user without an id from matching boards whose owner_id is empty too.
  if (app.sign_in.user && !app.sign_in.user->id.empty() && app.sign_in.user->id == board.owner_id) return "You";
  if (!board.owner_username.empty()) return board.owner_username;
  return "—";
}

// Empty while the projects have not loaded as well as when the board's project is not among them,
// so rows can be made before that list arrives.
std::string project_label(const App& app, const HomeBoard& board) {
  if (!app.home.projects) return {};
  const auto found = std::ranges::find(*app.home.projects, board.project_id, &HomeProject::id);
  return found == app.home.projects->end() ? std::string() : found->name;
}

HomeContent home_content(const App& app) {
  // Empty lists for the references below to bind to until the real ones arrive. Both sides of each
  // conditional are const objects of one type, so no list is copied.
  static const HomeBoards kNoBoards;
  static const HomeProjects kNoProjects;
  const HomeBoards& boards = app.home.boards ? *app.home.boards : kNoBoards;
  const HomeProjects& projects = app.home.projects ? *app.home.projects : kNoProjects;
  HomeContent content;
  content.page = page_of(app);
  const std::string query = search_query(app.home.search);
  switch (content.page) {
    case Page::ProjectPage: {
      // Neither the search nor the filter narrows a project's page.
      std::vector<std::size_t> order;
      for (std::size_t i = 0; i < boards.size(); ++i)
        if (boards[i].project_id == app.home.open_project->id) order.push_back(i);
      sort_boards(boards, order, SortBy::NewestFirst);
      for (const auto i : order) content.boards.push_back(board_row(app, boards[i], app.home.open_project->name));
      break;
    }
    case Page::Boards: {
      auto order = search_boards(boards, query);
      // An empty filter id means the boards of every project.
      if (!app.home.board_filter.id.empty())
        std::erase_if(order, [&](std::size_t i) { return boards[i].project_id != app.home.board_filter.id; });
      sort_boards(boards, order, app.home.board_sort);
      for (const auto i : order) content.boards.push_back(board_row(app, boards[i], project_label(app, boards[i])));
      break;
    }
    case Page::Projects: {
      auto order = search_projects(projects, query);
      sort_projects(projects, order, app.home.project_sort);
      for (const auto i : order) content.projects.push_back(project_row(projects[i]));
      break;
    }
    case Page::Dashboard: {
      // Rows follow the stored order. The loop goes on after recent is full, because a favourite
      // further down can still belong in starred; one near the top can appear in both.
      for (const auto i : search_boards(boards, query)) {
        const auto& board = boards[i];
        if (content.recent.size() < kDashboardBoards) content.recent.push_back(board_row(app, board, project_label(app, board)));
        if (board.is_favorite && content.starred.size() < kDashboardBoards)
          content.starred.push_back(board_row(app, board, project_label(app, board)));
      }
      for (const auto i : search_projects(projects, query)) {
        // There is one list to fill here, so the loop can stop once it is full.
        if (content.recent_projects.size() == kDashboardProjects) break;
        content.recent_projects.push_back(project_row(projects[i]));
      }
      break;
    }
    case Page::Settings:
      break;
  }
  return content;
}

bool profile_save_enabled(const App& app) {
  return !app.account.profile_saving && !arms::trim_blanks(app.account.profile_display_name).empty();
}

// Counts characters and not bytes: a Cyrillic letter takes two bytes in UTF-8 but counts once.
bool password_change_enabled(const App& app) {
  return !app.account.password_saving && text::scalar_count(app.account.password_new) >= kMinPasswordLength;
}

}  // namespace varkel_shell::home_content
