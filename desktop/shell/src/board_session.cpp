/*
 * Linear lookups over a board view's lists, a task that saves the active board's view under an
 * exit limit, and one shared NoBoards object handed out by reference.
 */
#include <varkel_shell/board_session.hpp>

#include <algorithm>

namespace varkel_shell {

bool BoardView::font_is_loading(std::string_view font) const {
  return std::ranges::find(loading_fonts, font) != loading_fonts.end();
}

bool BoardView::is_media_broadcast(std::uint64_t id) const {
  return std::ranges::find(media_broadcast, id) != media_broadcast.end();
}

Task save_at_exit() {
  return Task::on_board([](BoardSession& session) {
    if (const auto board = session.active_board()) session.save_board_view_blocking(*board, kExitSaveLimit);
  });
}

BoardSession& no_boards() {
  static NoBoards none;
  return none;
}

}  // namespace varkel_shell
