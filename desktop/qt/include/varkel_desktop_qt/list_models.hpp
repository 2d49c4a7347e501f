#pragma once
// The lists the views read by role: the tabs, the home screen's content lists, and
// other users' cursors. Each row is made from the shell's record; a list notifies only when its
// rows differ.
#include <array>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include <varkel_shell/app.hpp>
#include <varkel_shell/home_content.hpp>
#include <varkel_desktop_qt/list_model.hpp>

namespace varkel_desktop_qt {

#define VARKEL_TAB_ROW(X, ...) \
  X(__VA_ARGS__, QString, title, {}, title) \
  X(__VA_ARGS__, bool, is_home, false, isHome)
VARKEL_LIST_ROW(TabRow, TabModel, VARKEL_TAB_ROW);

// A list of the home content: boards as their cards and rows show them, or projects. Rows are
// replaced whole, and only when they differ.
#define VARKEL_HOME_BOARD_ROW(X, ...) \
  X(__VA_ARGS__, QString, board_id, {}, boardId) \
  X(__VA_ARGS__, QString, title, {}, title) \
  X(__VA_ARGS__, bool, star, false, star) \
  X(__VA_ARGS__, QString, created_label, {}, createdLabel) \
  X(__VA_ARGS__, QString, project_label, {}, projectLabel) \
  X(__VA_ARGS__, QString, owner, {}, owner) \
  /* The preview's image URL, empty without one. */ \
  X(__VA_ARGS__, QString, preview, {}, preview)
VARKEL_LIST_ROW(HomeBoardRow, HomeBoardsModel, VARKEL_HOME_BOARD_ROW);

#define VARKEL_HOME_PROJECT_ROW(X, ...) \
  X(__VA_ARGS__, QString, project_id, {}, projectId) \
  X(__VA_ARGS__, QString, name, {}, name) \
  X(__VA_ARGS__, bool, star, false, star) \
  X(__VA_ARGS__, QString, created_label, {}, createdLabel)
VARKEL_LIST_ROW(HomeProjectRow, HomeProjectsModel, VARKEL_HOME_PROJECT_ROW);

// Other users' cursors on the active board, in the board session's order: a row keeps its
// place while its cursor moves (assign_in_place), so that only the moved rows change.
#define VARKEL_CURSOR_ROW(X, ...) \
  /* As the badge shows it. */ \
  X(__VA_ARGS__, QString, name, {}, name) \
  X(__VA_ARGS__, float, tip_x, 0.0F, tipX) \
  X(__VA_ARGS__, float, tip_y, 0.0F, tipY) \
  X(__VA_ARGS__, QColor, color, {}, color)
VARKEL_LIST_ROW(CursorRow, CursorModel, VARKEL_CURSOR_ROW);

// The rows of the shell's records.
[[nodiscard]] std::vector<TabRow> tab_rows(const std::vector<varkel_shell::Tab>& tabs);
[[nodiscard]] std::vector<HomeBoardRow> home_board_rows(const std::vector<varkel_shell::home_content::BoardRow>& rows);
[[nodiscard]] std::vector<HomeProjectRow> home_project_rows(const std::vector<varkel_shell::home_content::ProjectRow>& rows);
[[nodiscard]] std::vector<CursorRow> cursor_rows(const std::vector<varkel_shell::RemoteCursor>& cursors);

}  // namespace varkel_desktop_qt
