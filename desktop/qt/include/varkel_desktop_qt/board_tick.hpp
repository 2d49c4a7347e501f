#pragma once
// What a tick takes from the open boards: the active board's remote updates applied first,
// then its queues taken whole and the parts of its last snapshot the shell reads.
#include <varkel_session/lifecycle.hpp>
#include <varkel_shell/board_session.hpp>

namespace varkel_desktop_qt {

// Boards that are not active keep their remote updates until they are. The boards asked to
// reload are dropped here, their held-back edits committed first.
[[nodiscard]] varkel_shell::BoardTick take_board_tick(varkel_session::lifecycle::Boards& boards);

}  // namespace varkel_desktop_qt
