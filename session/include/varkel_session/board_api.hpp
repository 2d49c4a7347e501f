#pragma once
// The application's board operations on the active board: undo and redo, through the
// document's history on a canonical board, else through the render host's own; the zoom
// commands and other users' cursors switched on and off; what the views ask of the board's
// last frame; the selection toolbar's commands; and the board's member list.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/messages.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/lifecycle.hpp>

namespace varkel_session::board_api {

// Edits still waiting in the host or held back for the document are written into it
// first, so that the newest edit is the step undone. Failures are logged; one after the
// document changed queues the board for a reload. A read-only board takes neither. What the
// step did (None when nothing was taken).
canonical::HistoryStep undo(lifecycle::Boards& boards);
canonical::HistoryStep redo(lifecycle::Boards& boards);
// The table cells of these synced ids on the active board merged into one as one commit, the
// merged cell selected; nothing on a read-only board or when the cells do not merge.
void merge_cells(lifecycle::Boards& boards, std::span<const std::uint64_t> synced_ids);

// The selection toolbar's arrangement of the active board's selection, each an undoable commit
// the other users see: z order nudged up (a step of 1 or more) or down, aligned or
// distributed by kind ("left", "center-h", "right", "top", "center-v", "bottom",
// "distribute-h", "distribute-v"), grouped, ungrouped. Nothing on a read-only board.
void nudge_selection_z(lifecycle::Boards& boards, std::int32_t step);
void align_selection(lifecycle::Boards& boards, std::string_view kind);
void group_selection(lifecycle::Boards& boards);
void ungroup_selection(lifecycle::Boards& boards);
// The selected elements deleted as one commit, then nothing selected. Locked elements, those
// another user holds and parts of other elements stay, as the Delete key leaves them.
void delete_selected(lifecycle::Boards& boards);
// The "locked" record added to every selected element, or taken away, as one commit.
void lock_selected(lifecycle::Boards& boards, bool lock);
// What a typed link is stored as: blanks trimmed, "https://" put before a text without a
// scheme; "" (no link) for a blank text; none for a scheme other than http, https and mailto.
[[nodiscard]] std::optional<std::string> link_target(std::string_view typed);
// The link of every selected element set to the typed link (with its favicon's address for a
// web link), or taken away for a blank text, as one commit. False, and nothing changes, when
// `link_target` refuses the text.
[[nodiscard]] bool set_selection_link(lifecycle::Boards& boards, std::string_view url);

// The zoom commands jump without animation, cancelling a running camera move, announce the
// view ("viewport", interactive only for the steps) and ask for a frame. A step goes one
// level along the zoom ladder (up for a direction of 0 or more); the reset keeps the
// centre; the fit shows every element with a margin, and changes nothing on an empty board,
// a view under 1 x 1 or content the camera cannot centre on. Nothing without an active board.
void zoom_step(lifecycle::Boards& boards, std::int32_t direction);
void zoom_reset(lifecycle::Boards& boards);
void zoom_fit(lifecycle::Boards& boards);
// Other users' cursors hidden when the board shows them, else shown; the board's live
// switch is read, so that two toggles between frames come back to the first state.
void toggle_remote_cursors(lifecycle::Boards& boards);

// The board menu's display settings on the active board, drawn from the next frame: a
// plugin's configuration, the background colour (channels 0 to 1), privacy mode.
void set_plugin_config(lifecycle::Boards& boards, const std::string& plugin, const varkel_base::json::Json& config);
void set_background(lifecycle::Boards& boards, float r, float g, float b);
void set_privacy_mode(lifecycle::Boards& boards, bool enabled);
// The element of the synced id becomes the selection (an unknown id empties it), or is
// framed by the camera (nothing for an unknown id).
void select_by_id(lifecycle::Boards& boards, std::uint64_t synced_id);
void focus_by_id(lifecycle::Boards& boards, std::uint64_t synced_id);

// What the active board's last frame showed; the defaults before its first (also when
// another board's frame was the last).
[[nodiscard]] std::vector<varkel_client::realtime::OnlineUser> online_users(const lifecycle::Boards& boards);
[[nodiscard]] std::int32_t zoom_percent(const lifecycle::Boards& boards);
[[nodiscard]] bool is_text_editing(const lifecycle::Boards& boards);
[[nodiscard]] bool is_single_table_cell_selected(const lifecycle::Boards& boards);
// The view's width and height in logical pixels.
[[nodiscard]] std::pair<float, float> viewport_logical(const lifecycle::Boards& boards);

// A command of the selection toolbar (a panel's edit, such as a task card's status) for the
// plugin, on the elements of these synced ids on the active board: what the plugin changes is
// one undoable commit, and the selection is announced again. Ids of no live element are
// dropped; nothing without an active board or an element left. On a board that edits text
// natively a "text" format command goes through the document for the leading elements that
// can take it, one commit each, and the render host gets only the elements after them; a
// failure there is logged, queues the board for a reload and ends the command.
void update_selection(lifecycle::Boards& boards, std::string_view plugin, std::span<const std::uint64_t> synced_ids,
                      const varkel_base::json::Json& command);
// The active board's view moves, animated, to centre (x, y) at its zoom; nothing without one.
void center_on(lifecycle::Boards& boards, float x, float y);
// Another user's cursor on the board, in board coordinates; none when not shown.
[[nodiscard]] std::optional<std::pair<float, float>> cursor_of(lifecycle::Boards& boards,
                                                               const std::string& user_id);
// The member list (user id to avatar URL) replaces the board's earlier one, and every element
// that shows a member is drawn again.
void apply_board_members(board_load::BoardHost& board, std::map<std::string, std::string> members);

}  // namespace varkel_session::board_api
