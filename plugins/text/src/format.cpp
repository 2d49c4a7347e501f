/*
 * Applies named formatting commands, with optional JSON arguments, to one text box.
 * apply_format_command takes startJsEditing itself and passes every other command to apply, which
 * picks the handler by name. Style handlers ask mode_of where a change belongs: in the style kept
 * for the caret, in the selected range, or in the whole box. A command that returns false requests
 * no layout; a successful one sets needsLayout, except a startJsEditing on a box already in that
 * state.
 */
#include <varkel_plugin_text/format.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/positions.hpp>

namespace varkel_plugin_text::format {

namespace {

using text_box::Rgba;
using text_box::SpanStyle;
using text_box::flag_named;

// Where a style change goes: Pending is an open editor with a bare caret, Range an open editor
// with a selection, WholeBox a box that is not being edited.
enum class Mode { Pending, Range, WholeBox };

constexpr float kDegreesToRadians = 0.017453292f;

// The selection counts only while isEditing is set, so indices left in a closed box cannot narrow
// a command to a range.
Mode mode_of(const TextBoxContent& box) {
  if (!box.isEditing) return Mode::WholeBox;
  return box.selection.anchor.index == box.selection.focus.index ? Mode::Pending : Mode::Range;
}

// The anchor may lie after the focus when the selection was made backwards, so the two are ordered
// here: anchor 9 and focus 4 give (4, 9). std::minmax yields references, but the return type
// copies the values, so the bounds do not follow later selection changes.
std::pair<std::size_t, std::size_t> range_of(const TextBoxContent& box) {
  return std::minmax(box.selection.anchor.index, box.selection.focus.index);
}

// The first call seeds the pending style from the content at the caret, and later calls reuse it,
// so bold followed by italic at one caret adds up. The reference points into box.pendingStyle and
// dies when that is reset.
SpanStyle& pending_style(TextBoxContent& box) {
  if (!box.pendingStyle) box.pendingStyle = box.content.get_style_at_position(box.selection.focus.index);
  return *box.pendingStyle;
}

// Null means the argument is no object or lacks the key. A key that is present with a JSON null
// still gives a pointer, and colour_argument relies on that difference to tell "clear" from
// "missing".
const Json* member(const Json* argument, const char* key) {
  if (argument == nullptr || !argument->is_object()) return nullptr;
  const auto it = argument->find(key);
  return it == argument->end() ? nullptr : &*it;
}

// Only a JSON number counts; a numeric string such as "12" gives none, and the calling command
// treats that as no value.
std::optional<float> number_at(const Json* argument, const char* key) {
  const Json* value = member(argument, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<float>();
}

// The colour argument: outer none means the argument is refused, inner none clears.
std::optional<std::optional<Rgba>> colour_argument(const Json* argument) {
  // No argument at all is a request to clear, while an object without "color" is refused further
  // down. The explicit std::optional<Rgba>{} fills the outer optional with an empty inner one;
  // std::nullopt would leave the outer one empty.
  if (argument == nullptr || argument->is_null()) return std::optional<Rgba>{};
  if (!argument->is_object()) return std::nullopt;
  const Json* color = member(argument, "color");
  if (color == nullptr) return std::nullopt;
  if (color->is_null()) return std::optional<Rgba>{};
  if (!color->is_array() || color->size() < 4) return std::nullopt;
  Rgba out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& channel = (*color)[i];
    // A channel that is not a number falls back to 0, or to 1 for alpha, so [1, "x", 0, null]
    // becomes 1, 0, 0, 1. Elements past the fourth are ignored.
    out[i] = channel.is_number() ? channel.get<float>() : (i == 3 ? 1.0f : 0.0f);
  }
  return std::optional<Rgba>{out};
}

// Visits the styles of a block's own spans and of its list items' spans; leaving out the items
// would let list text keep its old style in whole-box changes.
template <class F>
void each_span(TextBoxContent& box, F&& f) {
  for (auto& block : box.content.blocks) {
    for (auto& span : block.spans) f(span.style);
    for (auto& item : block.items) {
      for (auto& span : item.spans) f(span.style);
    }
  }
}

void toggle_flag(TextBoxContent& box, std::string_view name, bool SpanStyle::*flag) {
  switch (mode_of(box)) {
    case Mode::Pending: {
      SpanStyle& style = pending_style(box);
      style.*flag = !(style.*flag);
      break;
    }
    case Mode::Range: {
      const auto [lo, hi] = range_of(box);
      // Cleared only when every overlapping span has it; set when none overlaps.
      bool any = false;
      bool all = true;
      for (const auto& r : box.content.styled_spans_with_ranges()) {
        // Ranges are half open, so spans that merely touch the selection do not count: with 2 to 5
        // selected, a span ending at 2 or starting at 5 is skipped.
        if (r.end <= lo || r.start >= hi) continue;
        any = true;
        all = all && r.style.*flag;
      }
      // A mixed selection is set first and cleared by the next toggle: with one overlapping span
      // bold and another not, all is false and value is true. Without the any test, a range
      // overlapping no span would be cleared, since all starts as true.
      const bool value = !(all && any);
      box.content.apply_style_to_range(lo, hi, [&](SpanStyle style) {
        style.*flag = value;
        return style;
      });
      break;
    }
    case Mode::WholeBox: box.content.toggle_style_all(name); break;
  }
}

void set_font(TextBoxContent& box, const std::string& font) {
  switch (mode_of(box)) {
    case Mode::Pending: pending_style(box).fontId = font; break;
    case Mode::Range: {
      const auto [lo, hi] = range_of(box);
      box.content.apply_style_to_range(lo, hi, [&](SpanStyle style) {
        style.fontId = font;
        return style;
      });
      break;
    }
    // Span fonts are dropped here so that none of them overrides the box font assigned below.
    case Mode::WholeBox: each_span(box, [](SpanStyle& style) { style.fontId.reset(); }); break;
  }
  box.fontId = font;
  box.pendingFontId.reset();
}

// Sets the shown and the base size together and ends auto-fit, along with the wrap width kept for
// it, so the given size stands as it is.
void set_base_size(TextBoxContent& box, float size) {
  box.fontSize = size;
  box.baseFontSize = size;
  box.autoFit = text_box::AutoFitMode::None;
  box.autoFitWrapWidth.reset();
}

bool font_size(TextBoxContent& box, const Json* argument) {
  const auto size = number_at(argument, "size");
  if (!size) return false;
  const Json* scope = member(argument, "scope");
  // The "base" scope wins over any selection and also removes the spans' own sizes. Without it, a
  // selection gets the size on its spans, and otherwise the box size changes while spans with
  // their own size keep it.
  if (scope != nullptr && scope->is_string() && scope->get_ref<const std::string&>() == "base") {
    set_base_size(box, *size);
    each_span(box, [](SpanStyle& style) { style.fontSize.reset(); });
  } else if (mode_of(box) == Mode::Range) {
    const auto [lo, hi] = range_of(box);
    box.content.apply_style_to_range(lo, hi, [&](SpanStyle style) {
      style.fontSize = *size;
      return style;
    });
  } else {
    set_base_size(box, *size);
  }
  return true;
}

bool colour(TextBoxContent& box, const Json* argument, bool background) {
  const auto parsed = colour_argument(argument);
  if (!parsed) return false;
  const std::optional<Rgba>& value = *parsed;
  // A pointer to member lets one code path serve both the text and the background colour in the
  // pending and whole-box cases.
  auto SpanStyle::*field = background ? &SpanStyle::bgColor : &SpanStyle::color;
  switch (mode_of(box)) {
    case Mode::Pending: pending_style(box).*field = value; break;
    case Mode::Range: {
      const auto [lo, hi] = range_of(box);
      if (background) {
        box.content.set_bg_color_in_range(lo, hi, value);
      } else {
        box.content.set_color_in_range(lo, hi, value);
      }
      break;
    }
    case Mode::WholeBox:
      each_span(box, [&](SpanStyle& style) { style.*field = value; });
      // Clearing the text colour returns the box to kDefaultColor, as box.color must hold a
      // colour; the spans are left with none of their own.
      if (!background) box.color = value.value_or(components::kDefaultColor);
      break;
  }
  return true;
}

// A list toggle changes markers and line feeds around the caret: the caret stays on its
// character in its block, never inside a marker or a character.
void toggle_list(TextBoxContent& box, bool bullet) {
  // Length and caret are taken before the toggle, because the byte index of the focus refers to
  // the old text. The caret is held as a block and an offset within it, which can be turned back
  // into a byte once the markers have changed.
  const std::size_t before = box.content.to_plain_text().size();
  const auto caret = positions::local_point(box.content, box.selection.focus.index);
  if (mode_of(box) == Mode::Range) {
    const auto [lo, hi] = range_of(box);
    const auto [first, last] = box.content.find_blocks_for_range(lo, hi);
    box.content.toggle_list_for_blocks(first, last, bullet);
  } else if (bullet) {
    box.content.toggle_bullet_list();
  } else {
    box.content.toggle_numbered_list();
  }
  // An unchanged byte length is taken to mean that no text moved, and the selection is kept.
  // Otherwise it collapses to the recomputed caret, even if a range was selected.
  if (box.content.to_plain_text().size() == before) return;
  const std::size_t c = positions::plain_byte(box.content, caret.block, caret.utf16_offset);
  box.selection = {{c, true}, {c, true}};
}

// The editor's content; false without a "blocks" array, after the settings read before it.
bool editor_content(TextBoxContent& box, const Json* argument) {
  const Json* disable = member(argument, "disableAutoFit");
  if (disable != nullptr && disable->is_boolean() && disable->get<bool>()) {
    box.autoFit = text_box::AutoFitMode::None;
    box.autoFitWrapWidth.reset();
  }
  if (const auto line_height = number_at(argument, "modelLineHeight")) {
    // The same 0.8 to 3 limits apply in the lineHeight command, so a value of 5 is stored as 3 by
    // either route.
    box.lineHeight = std::clamp(*line_height, 0.8f, 3.0f);
  }
  const Json* blocks = member(argument, "blocks");
  if (blocks == nullptr || !blocks->is_array()) return false;
  // Replacing the content makes the cached lines stale, hence the layoutCache reset below. A
  // "fontSize" also turns auto-fit off through set_base_size, whatever disableAutoFit said.
  box.content = blocks_json::parse_editor_blocks(blocks);
  if (const auto size = number_at(argument, "fontSize")) set_base_size(box, *size);
  box.layoutCache.reset();
  return true;
}

bool apply(TextBoxContent& box, std::string_view command, const Json* argument) {
  // Flag commands are recognised first, by the member pointer flag_named returns; a null pointer
  // passes the name on to the comparisons below.
  if (bool SpanStyle::*flag = flag_named(command)) {
    toggle_flag(box, command, flag);
    return true;
  }
  if (command == "font") {
    const Json* font = member(argument, "fontId");
    if (font == nullptr || !font->is_string()) return false;
    set_font(box, font->get<std::string>());
    return true;
  }
  if (command == "fontSize") return font_size(box, argument);
  if (command == "lineHeight") {
    const auto value = number_at(argument, "value");
    if (!value) return false;
    box.lineHeight = std::clamp(*value, 0.8f, 3.0f);
    return true;
  }
  if (command == "textColor" || command == "bgColor") return colour(box, argument, command == "bgColor");
  if (command == "fillColor") {
    const auto parsed = colour_argument(argument);
    if (!parsed) return false;
    box.fillColor = *parsed;
    return true;
  }
  if (command == "alignment" || command == "verticalAlign") {
    const Json* value = member(argument, "value");
    if (value == nullptr || !value->is_string()) return false;
    const std::string& v = value->get_ref<const std::string&>();
    if (command == "alignment") {
      // Any other word falls back to left here, and to top for verticalAlign, rather than being
      // refused.
      box.alignment = v == "center" ? text_box::TextAlignment::Center
                      : v == "right" ? text_box::TextAlignment::Right
                                     : text_box::TextAlignment::Left;
    } else {
      box.verticalAlign = v == "middle" || v == "center" ? text_box::VerticalAlign::Center
                          : v == "bottom"                ? text_box::VerticalAlign::Bottom
                                                         : text_box::VerticalAlign::Top;
    }
    return true;
  }
  if (command == "textRotation") {
    const auto degrees = number_at(argument, "value");
    if (!degrees) return false;
    const float radians = *degrees * kDegreesToRadians;
    // The argument is in degrees and the box keeps radians, so 90 is stored as about 1.5708. A
    // change of at most 0.0001 radians returns false, which spares the box a new layout.
    if (std::fabs(box.textRotation - radians) <= 0.0001f) return false;
    box.textRotation = radians;
    return true;
  }
  if (command == "bulletList" || command == "numberedList") {
    toggle_list(box, command == "bulletList");
    return true;
  }
  if (command == "finishJsEditing") {
    box.isEditing = false;
    box.jsEditing = false;
    box.hostContentChanged = false;
    box.selection = {};
    box.pendingStyle.reset();
    box.overlayDirty = true;
    return true;
  }
  if (command == "setRichContent") {
    if (!editor_content(box, argument)) return false;
    box.isEditing = false;
    box.jsEditing = false;
    box.hostContentChanged = true;
    // The old selection indexes the replaced text and the pending style belonged to its caret, so
    // both are dropped.
    box.selection = {};
    box.pendingStyle.reset();
    return true;
  }
  if (command == "updateJsRichContent") {
    if (!editor_content(box, argument)) return false;
    box.isEditing = true;
    box.jsEditing = true;
    const std::string text = box.content.to_plain_text();
    // The content was just replaced, so the old focus index may fall inside a character of the new
    // text; it is moved to a character boundary before it becomes the caret.
    const std::size_t c = positions::floor_char_boundary(text, box.selection.focus.index);
    box.selection = {{c, true}, {c, true}};
    box.overlayDirty = true;
    return true;
  }
  return false;
}

}  // namespace

bool apply_format_command(TextBoxContent& box, std::string_view command, const Json* argument) {
  if (command == "startJsEditing") {
    // Repeating the command succeeds without effect, so a hostContentChanged set since the first
    // call is not lost.
    if (box.jsEditing) return true;
    box.jsEditing = true;
    box.hostContentChanged = false;
    box.overlayDirty = true;
    box.needsLayout = true;
    return true;
  }
  if (!apply(box, command, argument)) return false;
  box.needsLayout = true;
  return true;
}

}  // namespace varkel_plugin_text::format
