#include <varkel_shell/board_session.hpp>

namespace varkel_shell {

void save_at_exit(BoardSession& session) {
  if (const auto board = session.active_board()) session.save_board_view_blocking(*board, kExitSaveLimit);
}

}  // namespace varkel_shell
