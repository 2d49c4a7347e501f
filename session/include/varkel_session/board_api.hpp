#pragma once
// The application's board operations on the active board: undo and redo, through the
// document's history on a canonical board, else through the render host's own.
#include <varkel_session/lifecycle.hpp>

namespace varkel_session::board_api {

// Edits still waiting in the host or held back for the document are written into it
// first, so that the newest edit is the step undone. Failures are logged; one after the
// document changed queues the board for a reload. A read-only board takes neither.
void undo(lifecycle::Boards& boards);
void redo(lifecycle::Boards& boards);

}  // namespace varkel_session::board_api
