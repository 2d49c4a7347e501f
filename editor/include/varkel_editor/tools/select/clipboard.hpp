#pragma once
// Copy and paste of the selection through the clipboard payload: the copy gathers the
// selected elements with their containers, group mates and dependents; the paste reads the
// text back and answers with spawn requests that recreate them under the pointer.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/tools/select/clipboard_payload.hpp>

namespace varkel_editor::tools::select {

// The copy of the preview's selection, its ids named as the board's; none when nothing can
// be copied. Pending debounced edits are committed first, so the payload holds what the
// board shows.
[[nodiscard]] std::optional<ClipboardPayload> build_clipboard_payload(host::RenderHost& host, std::string_view board_id);

// Sorts the copy list by (z, place in the list) and maps the group positions along.
void normalize_clipboard_entity_order(const varkel_core::world::VoskWorld& world,
                                      std::vector<varkel_core::entity::EntityId>& entities,
                                      std::vector<std::vector<std::size_t>>& groups);

// Clipboard texts are other programs' and are parsed whole: larger ones are refused unread.
inline constexpr std::size_t kMaxClipboardTextBytes = std::size_t{64} << 20;

// Reads the text; an accepted payload becomes the select tool's clipboard and its elements
// are spawned on the board through the host's tool response path. A payload copied from
// another board (or from a writer that did not name its board) keeps only the references
// among its own elements, and hands the descriptors no source element. A refused text is
// logged and changes nothing.
void paste_clipboard_payload(host::RenderHost& host, std::string_view text, std::string_view board_id);

}  // namespace varkel_editor::tools::select
