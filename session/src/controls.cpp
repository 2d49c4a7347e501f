/*
 * Turns pointer and key events into input for the active board. A key press is offered to native
 * text editing first: native_key maps it to a text intent, queue_key commits that intent, and a
 * consumed key stops there. Other keys and all pointer events go on through apply_input_now. Runs
 * hold UTF-8 while carets count UTF-16 units, so single-character and word deletions are measured
 * on decoded characters.
 */
#include <varkel_session/controls.hpp>

#include <utility>
#include <vector>

#include <varkel_base/log.hpp>
#include <varkel_session/canonical.hpp>

namespace varkel_session::controls {

namespace input = varkel_core::input;
namespace text_intents = varkel_core::yrs_map::text_intents;
using text_intents::Local;

namespace {

// One character of a block: its scalar and its UTF-16 span.
struct Character {
  char32_t scalar = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The block's characters; a malformed byte counts as one character of one unit.
std::vector<Character> characters_of(const varkel_core::text::StructuralBlock& block) {
  std::vector<Character> characters;
  // Runs on across the block's runs, because a caret offset counts from the start of the block and
  // not of a run.
  std::uint32_t offset = 0;
  for (const auto& run : block.runs) {
    const std::string& bytes = run.text;
    for (std::size_t i = 0; i < bytes.size();) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      // The mask keeps the lead byte's payload bits: for three bytes 0x7F >> 3 is 0x0F, so E2 82
      // AC starts at 2 and ends as 0x20AC, one unit.
      char32_t scalar = length == 1 ? lead : lead & (0x7Fu >> length);
      bool whole = i + length <= bytes.size();
      for (std::size_t k = 1; whole && k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        whole = (next & 0xC0) == 0x80;
        scalar = (scalar << 6) | (next & 0x3Fu);
      }
      // A cut-off or broken sequence gives up only its lead byte, and decoding resumes at the very
      // next one, so a good character after it is not swallowed.
      const std::size_t taken = whole ? length : 1;
      if (!whole) scalar = lead;
      // Scalars above 0xFFFF are surrogate pairs in UTF-16 and so take two units.
      const std::uint32_t units = scalar > 0xFFFF ? 2 : 1;
      characters.push_back({scalar, offset, offset + units});
      offset += units;
      i += taken;
    }
  }
  return characters;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Tests decoded characters, not bytes: "É" is C3 89, and its second byte alone would look like a
// C1 control.
bool has_control(std::string_view text) {
  varkel_core::text::StructuralBlock block;
  block.runs.push_back({std::string(text), {}});
  for (const auto& character : characters_of(block)) {
    if (is_control(character.scalar)) return true;
  }
  return false;
}

// The end is exclusive: from 2 to 3 removes the single unit at offset 2.
Local::Delete delete_range(std::uint32_t block, std::uint32_t from, std::uint32_t to) {
  return Local::Delete{{{block, from, 1}, {block, to, 1}}};
}

NativeKey with(Local::Value value) { return {true, text_intents::LocalTextIntent{std::move(value)}}; }

}  // namespace

// Only decides and edits nothing. The order of the tests matters: typed text first, then deletion
// of a range, then Enter, so that the code further down can count on a bare caret.
NativeKey native_key(const varkel_core::text::CanonicalTextEditContext& context, const input::Modifiers& modifiers,
                     std::string_view code, std::string_view text) {
  const bool word = modifiers.ctrl || modifiers.meta;
  const auto selection = canonical::local_selection(context);
  // With ctrl or meta held the text is not typed, which leaves shortcuts to other handling. Text
  // with a control character is kept out too, so a key reported as "\r" is judged by its code.
  if (!word && !text.empty() && !has_control(text)) {
    return with(Local::InsertText{false, context.typing_attributes, selection, std::string(text)});
  }
  const bool collapsed = context.anchor.block == context.focus.block && context.anchor.utf16_offset == context.focus.utf16_offset;
  const bool backspace = code == "Backspace";
  const bool del = code == "Delete";
  if ((backspace || del) && !collapsed) return with(Local::Delete{selection});
  if (code == "Enter") return context.single_line ? NativeKey{} : with(Local::SplitBlock{selection});
  if (!backspace && !del) return {};

  const std::uint32_t block = context.anchor.block;
  // A block index past the end gives no characters, so the caret then counts as being at both the
  // start and the end of its block.
  const auto characters =
      block < context.blocks.size() ? characters_of(context.blocks[block]) : std::vector<Character>{};
  std::uint32_t offset = context.anchor.utf16_offset;
  // A caret inside a surrogate pair moves to the pair's start, so that no half is deleted: in "a😀"
  // the second character spans 1 to 3, and offset 2 becomes 1.
  for (const auto& character : characters) {
    if (character.start < offset && offset < character.end) offset = character.start;
  }
  // k: the characters before the caret.
  std::size_t k = 0;
  while (k < characters.size() && characters[k].end <= offset) ++k;
  if (backspace) {
    // At a block's start Backspace joins it to the one before. In the first block the key is
    // consumed without an edit.
    if (k == 0) return block > 0 ? with(Local::MergeBackward{block}) : NativeKey{true, std::nullopt};
    std::size_t i = k - 1;
    // Word deletion takes the blanks before the caret and then the word: at the end of "foo bar  "
    // (offset 9) it steps back to 7, then to 4, and removes 4 to 9.
    if (word) {
      i = k;
      while (i > 0 && is_white_space(characters[i - 1].scalar)) --i;
      while (i > 0 && !is_white_space(characters[i - 1].scalar)) --i;
    }
    return with(delete_range(block, characters[i].start, offset));
  }
  if (k == characters.size()) {
    return block + 1 < context.blocks.size() ? with(Local::MergeForward{block}) : NativeKey{true, std::nullopt};
  }
  std::size_t i = k;
  if (word) {
    while (i < characters.size() && is_white_space(characters[i].scalar)) ++i;
    while (i < characters.size() && !is_white_space(characters[i].scalar)) ++i;
    // The loops stop one past the last character taken. Stepping back is in range because k was
    // below the size, so at least one was taken: from 3 in "foo bar" i reaches 7, becomes 6, and 3
    // to 7 is removed.
    --i;
  }
  return with(delete_range(block, offset, characters[i].end));
}

void queue_pointer(lifecycle::Boards& boards, input::PointerKind kind, std::uint16_t button, std::uint16_t buttons,
                   float x, float y) {
  boards.stamp_input();
  auto& state = boards.input();
  state.buttons = buttons;
  // The count is worked out from the clicks kept in the shared input state and this event's kind,
  // button, place and time.
  const auto count = input_state::count_click(state.clicks, kind, button, x, y, boards.clock().now_ms());
  boards.apply_input_now(input::Pointer{.x = x,
                                        .y = y,
                                        .button = button,
                                        .buttons = buttons,
                                        .click_count = count,
                                        .kind = kind,
                                        .modifiers = state.modifiers});
}

void queue_key(lifecycle::Boards& boards, bool pressed, const std::string& code, const std::string& text) {
  boards.stamp_input();
  const auto modifiers = boards.input().modifiers;
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  // Releases skip the native path and reach the ordinary input, even when the press before them
  // was consumed.
  if (pressed && board != nullptr) {
    if (auto native = canonical::native_context(*board)) {
      auto key = native_key(native->context, modifiers, code, text);
      // On a read-only board the intent is dropped but the key stays consumed, so it does not
      // reach the ordinary input either.
      if (key.intent && !board->read_only) {
        auto& session = *boards.native_text_session(board->board_id);
        if (auto committed = canonical::commit_canonical_native_intent(*board, session, native->entity, native->synced_id,
                                                                       canonical::local_selection(native->context),
                                                                       *key.intent);
            !committed) {
          varkel_base::log::logger("varkel::board::controls")->error("canonical native key failed: {}", canonical::message(committed.error()));
          // After a failed commit the board is resynced, and the consumed key is not tried again
          // by the ordinary path.
          boards.state().push_resync_request(board->board_id);
        }
      }
      if (key.consumed) return;
    }
  }
  boards.apply_input_now(input::Key{.code = code, .key = text, .released = !pressed, .repeat = false, .modifiers = modifiers});
}

// Gives nothing when no board is active, no element is being edited, or the edited element's
// provider has no inline text. cut_text relies on that to leave the board alone.
std::optional<std::string> editing_selected_text(lifecycle::Boards& boards) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return std::nullopt;
  auto& host = *board->host;
  const auto& editing = host.preview().interactive_stack;
  if (editing.empty() || !host.bounds_providers) return std::nullopt;
  const auto provider = host.bounds_providers->provider_arc_for(host.world, editing.back());
  const auto* text = provider ? provider->inline_text() : nullptr;
  if (text == nullptr) return std::nullopt;
  return text->editing_selected_text(host.world, editing.back());
}

}  // namespace varkel_session::controls
