#pragma once
// The active board's side of the clipboard: its selected elements copied as the clipboard
// payload and pasted back under the pointer, and the text being edited copied, cut and pasted
// into, through the shared document where the board edits text natively.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_session/lifecycle.hpp>

namespace varkel_session::clipboard {

// The payload text of the active board's selection; none without a board or anything to copy.
[[nodiscard]] std::optional<std::string> copy_selection(lifecycle::Boards& boards);

// The payload pasted into the active board at the pointer; nothing on a read-only board or
// one whose "select" tool is not the select tool.
void paste_elements(lifecycle::Boards& boards, std::string_view text);

// The selected text of the element being edited, deleted from it unless the board is
// read-only; none when nothing is selected.
[[nodiscard]] std::optional<std::string> cut_text(lifecycle::Boards& boards);

// The text put in place of the edited text's selection, or into the one selected element,
// which is opened for editing; nothing on a read-only board.
void paste_text(lifecycle::Boards& boards, std::string_view text);

// Line ends as "\n" ("\r\n" and a lone "\r" are one) and no control characters but tab and
// line feed; then, for a text of several lines, each list line's marker as "• " and each
// "12) " numbering as "12. ".
[[nodiscard]] std::string normalize_pasted_text(std::string_view text);

}  // namespace varkel_session::clipboard
