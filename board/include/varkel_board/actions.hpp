#pragma once
// The application's actions on a board: what a click action the board emitted does once the
// application hands it back, a reaction toggled on a sticky note for the signed-in user, and
// the selected table cells merged.
// Called by the board session and by `varkel-board sim`; only host and JSON types here.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_renderer/host/render_host.hpp>

namespace varkel_board::actions {

struct ActionError {
  enum class Kind : std::uint8_t {
    NoUser,      // nobody signed in: a reaction needs a user id
    NoSticker,   // the id names no sticky note of this board
    UnknownKind,  // a click action the application has no answer for
    NoTable,      // a table action whose "table_id" names no table of this board
    NoMindMapNode  // a mind-map action whose "node_id" names no node of this board
  };
  Kind kind = Kind::NoSticker;
  std::string detail;  // the id or the kind
  friend bool operator==(const ActionError&, const ActionError&) = default;
};
[[nodiscard]] std::string message(const ActionError& error);

// The emoji taken away from the user's reactions on the note, or added: one commit of the
// note's record, then a frame. Refused (and nothing changes) without a user id, so that
// signed-out clients never share one anonymous reaction.
[[nodiscard]] std::expected<void, ActionError> toggle_reaction(varkel_renderer::host::RenderHost& host,
                                                               std::uint64_t sticker, std::string_view emoji,
                                                               std::string_view user_id,
                                                               std::string_view display_name);

// Dispatches a click action by its kind; a kind without an answer is an error (the callers
// log it). A table's "+" inserts its row or column as one commit; its pills select the cells
// of a row or column and announce the selection. A mind map's controls grow it by a node
// (opened for typing) or fold a branch, as one commit, and lay the map out again.
[[nodiscard]] std::expected<void, ActionError> apply_click_action(varkel_renderer::host::RenderHost& host,
                                                                  std::string_view kind,
                                                                  const varkel_base::json::Json& payload);

// The selected cells merged into one as one commit, then those of the entities selected before
// that still exist selected again (the merged cell). Nothing when the selection does not merge.
void merge_cells(varkel_renderer::host::RenderHost& host);
// The same for these cells, which need not be the selection; the merged cell is selected.
void merge_cells(varkel_renderer::host::RenderHost& host, std::span<const varkel_core::entity::EntityId> cells);

}  // namespace varkel_board::actions
