/*
 * Copies a board's current state into one BoardSnapshot value. board_part reads the host, replica
 * and session fields of the BoardHost, and takes the entity list and table cell lookup ready-made
 * from its caller. It needs board.host to be set.
 */
#include <varkel_session/board_snapshot.hpp>

#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_frame.hpp>

namespace varkel_session::board_snapshot {

BoardSnapshot board_part(board_load::BoardHost& board, std::vector<elements::EntityInfo> entities,
                         const elements::TableCellLookup& table_cells) {
  auto& host = *board.host;
  BoardSnapshot snapshot;
  snapshot.board_id = board.board_id;
  snapshot.session_id = board.session_id;
  snapshot.online_users = board.online_users;
  snapshot.entities = std::move(entities);
  snapshot.cursor = host.cursor;
  // With no selection event the snapshot's selection keeps its default.
  if (auto event = varkel_editor::host::selection_state::selection_snapshot(host)) {
    snapshot.selection = std::move(event->payload);
  }
  const auto view = host.camera_rig.view();
  snapshot.camera_x = view.x;
  snapshot.camera_y = view.y;
  snapshot.zoom = view.zoom;
  snapshot.zoom_percent = board_frame::zoom_percent(view.zoom);
  snapshot.scale_factor = host.scale_factor;
  // Logical size with its fraction kept, unlike logical_side, which rounds: 1001 pixels at scale 2
  // give 500.5. The division relies on a nonzero scale_factor.
  snapshot.viewport_width = static_cast<float>(host.physical_size[0]) / host.scale_factor;
  snapshot.viewport_height = static_cast<float>(host.physical_size[1]) / host.scale_factor;
  const auto tests = elements::table_cell_tests(host.world, host.preview().selection, table_cells);
  snapshot.cells_mergeable = tests.cells_mergeable;
  snapshot.single_table_cell = tests.single_table_cell;
  // A board with a replica undoes through the replica's history, so the host's own stacks count
  // only without one.
  if (board.replica) {
    snapshot.can_undo = board.replica->history().can_undo();
    snapshot.can_redo = board.replica->history().can_redo();
  } else {
    snapshot.can_undo = !host.commits.history.undo_stack.empty();
    snapshot.can_redo = !host.commits.history.redo_stack.empty();
  }
  snapshot.continuous = host.needs_continuous_update();
  snapshot.viewport_animating = host.camera_rig.viewport.transition_running();
  snapshot.text_editing = !host.preview().interactive_stack.empty();
  snapshot.world_ready = board.world_ready;
  snapshot.read_only = board.read_only;
  snapshot.last_message = board.last_message;
  return snapshot;
}

}  // namespace varkel_session::board_snapshot
