#include <varkel_session/board_api.hpp>

#include <varkel_base/log.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/update_apply.hpp>

namespace varkel_session::board_api {

namespace {

void history_step(lifecycle::Boards& boards, bool redo) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return;
  const auto log = varkel_base::log::logger("varkel::board::board_api");
  const char* name = redo ? "redo" : "undo";
  if (board->read_only) {
    log->warn("canonical desktop {} refused: the board is read-only", name);
    return;
  }
  auto& host = *board->host;
  if (!board->replica) {
    (void)(redo ? host.redo() : host.undo());
    return;
  }
  host.commit_pending_edits();
  // A failed local commit has logged and asked for the reload itself.
  if (!update_apply::commit_local_edits(*board, boards.state(), boards.events().shadow_local_commits)) return;
  if (auto stepped = canonical::emit_canonical_history(*board, redo); !stepped) {
    log->error("canonical desktop {} failed: {}", name, stepped.error().text);
    if (stepped.error().reload) boards.state().push_resync_request(board->board_id);
  }
}

}  // namespace

void undo(lifecycle::Boards& boards) { history_step(boards, false); }
void redo(lifecycle::Boards& boards) { history_step(boards, true); }

}  // namespace varkel_session::board_api
