#pragma once
// What a tick takes from the open boards: the active board's remote updates applied first,
// then its queues taken whole and the parts of its last snapshot the shell reads.
#include <memory>
#include <optional>
#include <vector>

#include <varkel_session/lifecycle.hpp>
#include <varkel_shell/board_panels.hpp>
#include <varkel_shell/board_session.hpp>

namespace varkel_desktop_qt {

// Boards that are not active keep their remote updates until they are. The boards asked to
// reload are dropped here, their held-back edits committed first.
[[nodiscard]] varkel_shell::BoardTick take_board_tick(varkel_session::lifecycle::Boards& boards);

// The active board's element list as last handed to the shell, held in its snapshot.
struct EntitiesSeen {
  std::shared_ptr<const std::vector<varkel_session::elements::EntityInfo>> list;
};
// The active board's elements when they differ from those last handed (empty without a
// board), else none: a large board's list is not copied on every tick.
[[nodiscard]] std::optional<std::vector<varkel_shell::EntityEntry>> changed_entities(
    const varkel_session::lifecycle::Boards& boards, EntitiesSeen& seen);

}  // namespace varkel_desktop_qt
