/*
 * Converts the shell's tabs, board rows, project rows and remote cursors into the Qt value rows
 * that views show. Each function makes one output row per input row in the same order, so an index
 * in the result is the same index in the source, and an empty list gives an empty list.
 */
#include <varkel_desktop_qt/list_models.hpp>

#include <varkel_shell/board_screen.hpp>

namespace varkel_desktop_qt {

namespace {

QString row_text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

std::vector<TabRow> tab_rows(const std::vector<varkel_shell::Tab>& tabs) {
  std::vector<TabRow> rows;
  rows.reserve(tabs.size());
  // The second field is true for a tab that holds no board.
  for (const auto& tab : tabs) rows.push_back({row_text(tab.title), !tab.board_id.has_value()});
  return rows;
}

std::vector<HomeBoardRow> home_board_rows(const std::vector<varkel_shell::home_content::BoardRow>& rows) {
  std::vector<HomeBoardRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows)
    out.push_back({row_text(row.id), row_text(row.title), row.favorite, row_text(row.created_label), row_text(row.project_label), row_text(row.owner),
                   row.has_preview ? QStringLiteral("image://thumbs/") + row_text(row.id) : QString()});
  return out;
}

std::vector<HomeProjectRow> home_project_rows(const std::vector<varkel_shell::home_content::ProjectRow>& rows) {
  std::vector<HomeProjectRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back({row_text(row.id), row_text(row.name), row.favorite, row_text(row.created_label)});
  return out;
}

std::vector<CursorRow> cursor_rows(const std::vector<varkel_shell::RemoteCursor>& cursors) {
  std::vector<CursorRow> rows;
  rows.reserve(cursors.size());
  for (const auto& cursor : cursors)
    rows.push_back({row_text(varkel_shell::board_screen::badge_name(cursor.name)), cursor.tip.x, cursor.tip.y,
                    QColor(cursor.rgb[0], cursor.rgb[1], cursor.rgb[2])});
  return rows;
}

}  // namespace varkel_desktop_qt
