/*
 * Copies, cuts and pastes on the active board, either as whole elements in payload text or as
 * plain text in the element being edited. Text changes try the canonical native insert first; only
 * when it reports that it does not apply does the host's own editing insert take over. A failed
 * native insert is logged and followed by a resync request, never by the fallback. Read-only
 * boards can be copied from but are not changed.
 */
#include <varkel_session/clipboard.hpp>

#include <array>

#include <varkel_base/log.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_editor/tools/select/clipboard.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/controls.hpp>

namespace varkel_session::clipboard {

namespace {

namespace select = varkel_editor::tools::select;
namespace selection_state = varkel_editor::host::selection_state;
// Tested in this order: the tab after a bullet before the bullet's own blank.
constexpr std::array<std::string_view, 11> kListMarkers = {"- ", "* ", "+ ", "•\t", "• ", "· ",
                                                           "‣ ", "◦ ", "▪ ", "– ", "— "};

auto log() { return varkel_base::log::logger("varkel::board::clipboard"); }

// Null both when no board is active and when the active id finds none, so callers need one test
// for the two cases.
board_load::BoardHost* active_board(lifecycle::Boards& boards) {
  return boards.active() ? boards.find(*boards.active()) : nullptr;
}

// Line ends as "\n", control characters other than tab and line feed dropped (C1 ones too).
std::string clean_pasted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of non-ASCII characters would be negative
    // and fail the 0x20 test.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('\n');
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 controls are the two bytes C2 80 to C2 9F in UTF-8, so the second is skipped with the
      // first. A no-break space, C2 A0, is outside that range and stays.
      ++i;
    } else if ((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n') {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Rewrites one line's list marker: "  - milk" becomes "• milk" and "3) eggs" becomes "3. eggs".
// The indent goes only with a recognised marker; "  a) x" comes back unchanged.
std::string list_line(std::string_view line) {
  // A blank line has no first character to find; the min turns npos into the line's size, which
  // keeps substr from throwing.
  const std::string_view t = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
  for (const std::string_view marker : kListMarkers) {
    if (t.starts_with(marker)) return "• " + std::string(t.substr(marker.size()));
  }
  const auto close = t.find(") ");
  // A line starting with ") " needs the test for close > 0, since an empty prefix also contains no
  // non-digit and would pass as a number.
  if (close != std::string_view::npos && close > 0 &&
      t.substr(0, close).find_first_not_of("0123456789") == std::string_view::npos) {
    return std::string(t.substr(0, close)) + ". " + std::string(t.substr(close + 2));
  }
  return std::string(line);
}

// The one selected element the selection snapshot names, by its synced id.
std::optional<varkel_core::entity::EntityId> single_selected_synced(varkel_editor::host::RenderHost& host) {
  const auto snapshot = selection_state::selection_snapshot(host);
  if (!snapshot || !snapshot->payload) return std::nullopt;
  const auto selection = snapshot->payload->find("selection");
  if (selection == snapshot->payload->end() || !selection->is_array() || selection->size() != 1) return std::nullopt;
  const auto id = (*selection)[0].find("id");
  if (id == (*selection)[0].end() || !id->is_number_unsigned()) return std::nullopt;
  return host.world.lookup_synced({id->get<std::uint64_t>()});
}

}  // namespace

std::optional<std::string> copy_selection(lifecycle::Boards& boards) {
  auto* board = active_board(boards);
  if (board == nullptr) return std::nullopt;
  const auto payload = select::build_clipboard_payload(*board->host, board->board_id);
  if (!payload) return std::nullopt;
  return select::to_text(*payload);
}

void paste_elements(lifecycle::Boards& boards, std::string_view text) {
  auto* board = active_board(boards);
  if (board == nullptr || board->read_only) return;
  auto& host = *board->host;
  // Elements are pasted only while the tool registered as "select" is the very one the host points
  // to; otherwise the text is dropped.
  if (host.select_tool == nullptr || host.tools.get("select") != host.select_tool) return;
  select::paste_clipboard_payload(host, text, board->board_id);
}

std::optional<std::string> cut_text(lifecycle::Boards& boards) {
  // Read before the deletion, as the selected text is gone afterwards.
  auto selected = controls::editing_selected_text(boards);
  auto* board = active_board(boards);
  // A read-only board could never send the deletion: the text is only copied.
  if (!selected || board == nullptr || board->read_only) return selected;
  auto inserted = canonical::apply_canonical_native_insert(*board, *boards.native_text_session(board->board_id), "");
  if (!inserted) {
    log()->error("canonical native text insert failed: {}", canonical::message(inserted.error()));
    boards.state().push_resync_request(board->board_id);
  } else if (!*inserted) {
    (void)selection_state::insert_editing_text(*board->host, "");
  }
  return selected;
}

void paste_text(lifecycle::Boards& boards, std::string_view text) {
  auto* board = active_board(boards);
  if (text.empty() || board == nullptr || board->read_only) return;
  auto& host = *board->host;
  const std::string cleaned = clean_pasted_text(text);
  // With nothing being edited, a single selected element is opened for editing first. The result
  // is ignored because the insert below looks for the native context again and returns false if
  // there is still none.
  if (canonical::canonical_text_v2(*board) && !canonical::native_context(*board)) {
    if (const auto entity = single_selected_synced(host)) (void)selection_state::start_seeded_edit(host, *entity, std::nullopt);
  }
  auto inserted = canonical::apply_canonical_native_insert(*board, *boards.native_text_session(board->board_id), cleaned);
  if (!inserted) {
    log()->error("canonical native paste failed: {}", canonical::message(inserted.error()));
    boards.state().push_resync_request(board->board_id);
    return;
  }
  if (*inserted) return;
  // Only the host's own insert gets the list markers rewritten; the native path received the
  // cleaned text with its markers as pasted.
  const std::string normalised = normalize_pasted_text(cleaned);
  if (!host.preview().interactive_stack.empty()) {
    (void)selection_state::insert_editing_text(host, normalised);
    return;
  }
  // With no edit open, the text needs exactly one selected element that accepts an edit; otherwise
  // nothing is pasted.
  const auto& selection = host.preview().selection;
  if (selection.size() == 1 && selection_state::start_seeded_edit(host, selection.front(), std::nullopt)) {
    (void)selection_state::insert_editing_text(host, normalised);
  }
}

// A text without breaks is returned with its marker, so "- a" stays as it is while "- a\n- b"
// becomes "• a\n• b". A break at the end is kept.
std::string normalize_pasted_text(std::string_view text) {
  const std::string cleaned = clean_pasted_text(text);
  if (cleaned.find('\n') == std::string::npos) return cleaned;
  std::string out;
  out.reserve(cleaned.size());
  std::size_t start = 0;
  for (;;) {
    const auto end = cleaned.find('\n', start);
    out += list_line(std::string_view(cleaned).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

}  // namespace varkel_session::clipboard
