#pragma once
// The board surface's input on its way to the active board: pointer events with their
// click count, and keys, which on a board whose text is edited natively become text
// intents of the document (typed text, deletion by character and by word, joining and
// splitting blocks) before anything else sees them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/input.hpp>
#include <varkel_core/text/edit_context.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>
#include <varkel_session/lifecycle.hpp>

namespace varkel_session::controls {

// What a key press does to natively edited text: the host takes it (not consumed), or it
// is consumed, with an intent or with nothing to change.
struct NativeKey {
  bool consumed = false;
  std::optional<varkel_core::yrs_map::text_intents::LocalTextIntent> intent;
};

// The press's effect on the context's text. A character is a Unicode scalar (a surrogate
// pair is one; an offset inside a pair counts as the pair's start); words end at Unicode
// white space. Ctrl or the logo key make deletions go by word and typed text the host's.
[[nodiscard]] NativeKey native_key(const varkel_core::text::CanonicalTextEditContext& context,
                                   const varkel_core::input::Modifiers& modifiers, std::string_view code,
                                   std::string_view text);

// Stamps the input, counts the click and hands the pointer event to the active board.
void queue_pointer(lifecycle::Boards& boards, varkel_core::input::PointerKind kind, std::uint16_t button,
                   std::uint16_t buttons, float x, float y);

// Stamps the input; a press on a board editing text natively may become a text intent
// (consumed: a read-only board refuses it, a failure is logged and the board reloaded);
// any other key goes to the active board as a key event.
void queue_key(lifecycle::Boards& boards, bool pressed, const std::string& code, const std::string& text);

// The selected text of the element being edited on the active board.
[[nodiscard]] std::optional<std::string> editing_selected_text(lifecycle::Boards& boards);

}  // namespace varkel_session::controls
