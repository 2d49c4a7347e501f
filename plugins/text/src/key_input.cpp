/*
 * Turns key presses and inserted text into caret moves and edits on a text box. handle_key_input
 * tries vertical arrows, select all and the other movement keys in that order, and leaves the rest
 * to edit_key. Positions are byte offsets into content.to_plain_text(), so the text is taken
 * before an edit and the new caret is worked out from the edit's own lengths. Text changes go
 * through replace_range, except that Enter in a list item splits the item directly.
 */
#include <varkel_plugin_text/key_input.hpp>

#include <algorithm>
#include <string>

#include <utf8proc.h>

namespace varkel_plugin_text::key_input {

namespace {

using editing::Cursor;
using editing::Selection;
using text_box::TextSpan;

// Only ASCII bytes are tested, and these never occur inside a multi-byte UTF-8 character, so the
// word moves stop on character boundaries.
bool is_space_byte(char byte) { return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' '; }
bool is_command(const KeyInput& key) { return key.ctrl || key.meta; }

// The one scalar value the text holds, if it holds exactly one.
std::optional<utf8proc_int32_t> single_scalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  utf8proc_int32_t scalar = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto length = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size()), &scalar);
  // The whole text must be used up by one scalar: "a" passes, while a key name such as "Enter"
  // decodes to one byte out of five and gives none. edit_key relies on this to tell typed
  // characters from named keys.
  if (length <= 0 || static_cast<std::size_t>(length) != text.size()) return std::nullopt;
  return scalar;
}

// Covers the C0 controls, DEL and the C1 controls, which must not be inserted as typed text.
bool is_control(utf8proc_int32_t scalar) { return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F); }

// Skips spaces first and then the word before them: in "ab  cd" a caret at 4 goes back over the
// spaces to 2 and on to 0.
Cursor word_left(std::string_view text, const Cursor& focus) {
  std::size_t i = focus.index;
  if (i == 0) return focus;
  while (i > 0 && is_space_byte(text[i - 1])) --i;
  while (i > 0 && !is_space_byte(text[i - 1])) --i;
  return {i, true};
}

// Mirrors word_left with the order reversed, leaving the word and then its trailing spaces: in "ab
// cd" a caret at 0 passes 2 and stops at 4, the start of the next word.
Cursor word_right(std::string_view text, const Cursor& focus) {
  std::size_t i = focus.index;
  if (i >= text.size()) return focus;
  while (i < text.size() && !is_space_byte(text[i])) ++i;
  while (i < text.size() && is_space_byte(text[i])) ++i;
  return {i, true};
}

// The new focus of a movement key; none when the key is not one.
std::optional<Cursor> moved_focus(TextBoxContent& box, std::string_view text, const KeyInput& key) {
  const Cursor& focus = box.selection.focus;
  const std::string_view code = key.code;
  if (code == "ArrowLeft") {
    return is_command(key) ? word_left(text, focus) : Cursor::prev_char(focus.index, focus.prefer_next_line, text);
  }
  if (code == "ArrowRight") {
    return is_command(key) ? word_right(text, focus) : Cursor::next_char(focus.index, focus.prefer_next_line, text);
  }
  // Home and End go to the ends of the whole text, not of the current line.
  if (code == "Home") return Cursor{0, true};
  if (code == "End") return Cursor{text.size(), false};
  return std::nullopt;
}

void caret_at(TextBoxContent& box, std::size_t index) {
  box.selection = {{index, true}, {index, true}};
}

// Splits the spans of a list item at byte r of its text: (before, from r on).
std::pair<std::vector<TextSpan>, std::vector<TextSpan>> split_spans(const std::vector<TextSpan>& spans,
                                                                    std::size_t r) {
  // Spans wholly before r go to the first half and those from r on to the second; a span across r
  // is cut and both pieces keep its style. For "abc" and "def" with r = 4, the halves are "abc",
  // "d" and "ef".
  std::vector<TextSpan> first;
  std::vector<TextSpan> second;
  bool passed = false;
  std::size_t p = 0;
  for (const TextSpan& span : spans) {
    const std::size_t n = span.text.size();
    if (passed || r <= p) {
      passed = true;
      second.push_back(span);
    } else if (r >= p + n) {
      first.push_back(span);
    } else {
      // The cut is moved back to the start of a character if r falls on a continuation byte. When
      // that reaches 0, the whole span goes to the second half.
      std::size_t q = r - p;
      while (q > 0 && (static_cast<unsigned char>(span.text[q]) & 0xC0) == 0x80) --q;
      if (q > 0) first.push_back(TextSpan::with_style(span.text.substr(0, q), span.style));
      second.push_back(TextSpan::with_style(span.text.substr(q), span.style));
      passed = true;
    }
    p += n;
  }
  // Each half keeps at least one span, so an item split at its very start or end is left with an
  // empty span instead of none.
  if (first.empty()) first.push_back(TextSpan::plain(""));
  if (second.empty()) second.push_back(TextSpan::plain(""));
  return {std::move(first), std::move(second)};
}

// Enter at a collapsed caret inside a list item's text: the item is cut in two. False when
// the caret lies in no item.
bool split_item(TextBoxContent& box, std::size_t c) {
  for (const auto& extent : box.content.text_extents()) {
    // Both ends are inclusive, so Enter at the end of an item still opens a new one. A caret in a
    // marker lies outside the item's extent.
    if (!extent.item || c < extent.start || c > extent.end) continue;
    auto& block = box.content.blocks[extent.block];
    auto& items = block.items;
    auto [first, second] = split_spans(items[*extent.item].spans, c - extent.start);
    const std::uint8_t indent = items[*extent.item].indentLevel;
    items[*extent.item].spans = std::move(first);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(*extent.item + 1), {std::move(second), indent, {}});
    // The caret must land after the new item's marker, which is part of the plain text. A bullet
    // and its space take 4 bytes; a number takes its digits plus 2, and the new item is number
    // index + 2, so splitting index 8 creates "10. " with 4 bytes. The extra 1 added below is the
    // line feed.
    const std::size_t marker = block.kind == text_box::BlockKind::BulletList
                                   ? std::string_view("\u2022 ").size()
                                   : std::to_string(*extent.item + 2).size() + 2;
    caret_at(box, c + 1 + marker);
    return true;
  }
  return false;
}

bool edit_key(TextBoxContent& box, std::string_view text, const KeyInput& key) {
  // The indices are clamped to the text, since replace_range needs both ends inside it.
  const std::size_t a = std::min(box.selection.anchor.index, text.size());
  const std::size_t f = std::min(box.selection.focus.index, text.size());
  const std::size_t lo = std::min(a, f);
  const std::size_t hi = std::max(a, f);
  const auto scalar = single_scalar(key.key);
  if (scalar && !is_command(key) && !is_control(*scalar)) {
    replace_range(box, text, lo, hi, key.key);
    caret_at(box, lo + key.key.size());
  } else if (key.code == "Backspace") {
    if (lo != hi) {
      replace_range(box, text, lo, hi, "");
      caret_at(box, lo);
    } else if (f > 0) {
      // With no selection, the removed range is one step of Cursor::prev_char, the same step
      // ArrowLeft takes. At the start of the text nothing is removed, yet the key still counts as
      // consumed.
      const std::size_t p = Cursor::prev_char(f, box.selection.focus.prefer_next_line, text).index;
      replace_range(box, text, p, f, "");
      caret_at(box, p);
    }
  } else if (key.code == "Delete") {
    if (lo != hi) {
      replace_range(box, text, lo, hi, "");
      caret_at(box, lo);
    } else if (f < text.size()) {
      const std::size_t n = Cursor::next_char(f, box.selection.focus.prefer_next_line, text).index;
      // The caret is left where it is, because the removed text lies after it.
      replace_range(box, text, f, n, "");
    }
  } else if (key.code == "Enter" && !box.singleLine) {
    // Only a bare caret can split a list item; a selection, or a caret outside items, gets a line
    // feed instead. In a singleLine box Enter falls through to the final branch and is reported as
    // not consumed.
    if (lo != hi || !split_item(box, lo)) {
      replace_range(box, text, lo, hi, "\n");
      caret_at(box, lo + 1);
    }
  } else {
    return false;
  }
  // Needed for split_item, which changes the content without replace_range and so leaves the
  // cached lines stale.
  box.layoutCache.reset();
  box.needsLayout = true;
  return true;
}

// Pasted text breaks lines as the system it came from does: CR LF and a lone CR end a
// paragraph as a line feed does, instead of staying in it as a character.
std::string with_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // The line feed of a CR LF pair is skipped, as its CR has already produced one: "a\r\nb\rc"
    // becomes "a\nb\nc".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

// plain must be the box's current plain text, with start <= end <= plain.size(); otherwise the
// length arithmetic wraps or substr throws. apply_edit receives the place and sizes of the change
// along with the full new text. The selection is left alone, so callers set the caret afterwards.
void replace_range(TextBoxContent& box, std::string_view plain, std::size_t start, std::size_t end,
                   std::string_view text) {
  std::string edited;
  edited.reserve(plain.size() - (end - start) + text.size());
  edited.append(plain.substr(0, start)).append(text).append(plain.substr(end));
  box.content = box.content.apply_edit(start, end - start, text.size(), edited);
  box.layoutCache.reset();
  box.needsLayout = true;
}

bool handle_key_input(TextBoxContent& box, const KeyInput& key, double now_ms) {
  if (!box.isEditing || box.jsEditing) return false;
  box.caretBlinkStart = now_ms;
  const std::string text = box.content.to_plain_text();
  if (key.code == "ArrowUp" || key.code == "ArrowDown") {
    const bool up = key.code == "ArrowUp";
    if (box.layoutCache) {
      const auto& lines = box.layoutCache->lines;
      box.selection = up ? Selection::move_up(box.selection, lines, key.shift)
                         : Selection::move_down(box.selection, lines, text.size(), key.shift);
    } else {
      // Without laid-out lines there is no line above or below to find, so the direction and the
      // Shift state are stored on the box instead.
      box.pendingVerticalMove = up ? -1 : 1;
      box.extendSelection = key.shift;
    }
    box.overlayDirty = true;
    return true;
  }
  if (key.code == "KeyA" && is_command(key)) {
    box.selection = {{0, true}, {text.size(), false}};
    box.overlayDirty = true;
    return true;
  }
  if (const auto focus = moved_focus(box, text, key)) {
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends take
    // the new focus, one step from the old focus rather than at the selection's edge.
    box.selection = {key.shift ? box.selection.anchor : *focus, *focus};
    box.overlayDirty = true;
    return true;
  }
  return edit_key(box, text, key);
}

bool insert_text(TextBoxContent& box, std::string_view text, double now_ms) {
  if (!box.isEditing || box.jsEditing) return false;
  const std::string plain = box.content.to_plain_text();
  const std::size_t a = std::min(box.selection.anchor.index, plain.size());
  const std::size_t f = std::min(box.selection.focus.index, plain.size());
  const std::size_t lo = std::min(a, f);
  const std::size_t hi = std::max(a, f);
  // Empty text is still an edit when something is selected: it deletes the selection.
  if (text.empty() && lo == hi) return false;
  const std::string inserted = with_line_feeds(text);
  replace_range(box, plain, lo, hi, inserted);
  // The caret uses the converted length, not that of text: "a\r\nb" has 4 bytes but inserts 3.
  caret_at(box, lo + inserted.size());
  box.overlayDirty = true;
  box.caretBlinkStart = now_ms;
  return true;
}

void begin_edit_seeded(TextBoxContent& box, std::optional<std::string_view> seed) {
  box.isEditing = true;
  box.jsEditing = false;
  const std::string text = box.content.to_plain_text();
  // A seed replaces the whole text, and an empty seed therefore clears it; with no seed the text
  // stays and the caret goes to its end.
  if (seed) {
    replace_range(box, text, 0, text.size(), *seed);
    caret_at(box, seed->size());
  } else {
    caret_at(box, text.size());
  }
  box.needsLayout = true;
  box.overlayDirty = true;
}

}  // namespace varkel_plugin_text::key_input
