/*
 * Turns a text box entity's content into placed lines, runs, emoji, backgrounds and decorations
 * and writes the result to the world. sync_textbox first settles a pending font and the entity's
 * scale, then picks the cheapest way on: nothing, a skip, a caret refresh, a hand-over to the
 * caller's callback, or a layout on the spot. A layout has two halves: lay_out_text_box works on a
 * copy of the box without the world, and apply_text_box_layout stores what it made. A stored
 * signature lets a later request for the same content be skipped. False from the sync functions
 * means that a font was requested and the box must be synced again.
 */
#include <varkel_plugin_text/sync.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/auto_fit.hpp>
#include <varkel_plugin_text/children.hpp>
#include <varkel_plugin_text/editing.hpp>
#include <varkel_plugin_text/measure.hpp>
#include <varkel_plugin_text/selection_style.hpp>

#include "graphemes.hpp"
#include "numeric.hpp"

namespace varkel_plugin_text::system {

namespace {

namespace core_components = varkel_core::components;
using components::TextBoxLinks;
using components::TextLayoutSignature;
using layout::LayoutLine;
using layout::LayoutResult;
using numeric::max_of;
using text_box::AutoFitMode;
using text_box::TextAlignment;
using text_box::VerticalAlign;
using varkel_plugin_text_element::font_config::FontVariant;

// Counted per thread: text_layout_skips hands out the calling thread's counter, so it shows the
// skips sync_textbox made on that thread.
thread_local std::uint64_t layout_skips = 0;

constexpr float kScaleEpsilon = 0.001f;
constexpr float kRotationEpsilon = 0.001f;

bool has_work(const TextBoxContent& box) {
  return box.needsLayout || box.overlayDirty || box.pendingClick || box.pendingVerticalMove || box.dragCurrent;
}

// The part of has_work that lines already laid out can answer. needsLayout is left out, because it
// asks for new lines.
bool has_caret_work(const TextBoxContent& box) {
  return box.overlayDirty || box.pendingClick || box.pendingVerticalMove || box.dragCurrent;
}

// sync_textbox asks for this besides a matching signature, so that a box without any text run
// among its children is laid out again instead of skipped.
bool has_text_run(const VoskWorld& world, EntityId entity) {
  const auto* links = world.get<TextBoxLinks>(entity);
  return links != nullptr && !links->textRuns.empty();
}

// The text up to the end of its last cluster that is not whitespace.
std::string_view without_trailing_white_space(std::string_view text) {
  // Stays 0 when every cluster is white space, which makes the result empty. For "a b  " it ends
  // at 3: the inner space is kept.
  std::size_t end = 0;
  graphemes::for_each_cluster(text, [&](std::size_t pos, std::string_view cluster) {
    if (!graphemes::is_white_space_cluster(cluster)) end = pos + cluster.size();
  });
  return text.substr(0, end);
}

// Styles differ in any flag, colour, background, font or size; a size that is not a number
// differs from everything.
bool styles_differ(const SpanStyle& a, const SpanStyle& b) {
  if (a.bold != b.bold || a.italic != b.italic || a.underline != b.underline || a.strikethrough != b.strikethrough ||
      a.error != b.error || a.color != b.color || a.bgColor != b.bgColor || a.fontId != b.fontId) {
    return true;
  }
  if (a.fontSize.has_value() != b.fontSize.has_value()) return true;
  return a.fontSize && !(*a.fontSize == *b.fontSize);
}

// Everything a line's grapheme walk appends to.
struct Walk {
  const TextBoxContent& box;
  const FontManager& fonts;
  const emoji::EmojiGlyphMap* emoji;
  const FontMetrics& metrics;
  LayoutPieces& pieces;
};

// Worked out before a line is walked, so that its runs, emoji and backgrounds agree on their
// vertical positions. scale turns the font's metric units into box units.
struct LinePlacement {
  float x0 = 0.0f;
  float baseline = 0.0f;
  float scale = 0.0f;
  float advance = 0.0f;   // L
  float band_y = 0.0f;    // centre of the background band
  float emoji_y = 0.0f;   // centre of emoji
};

const SpanStyle kNoStyle{};

// x is the left edge of the open run. close_run moves it past the text it emits, so the next run
// or emoji starts there.
struct Run {
  std::string text;
  const SpanStyle* style = nullptr;  // one of the spans' styles, which outlive the walk
  float x = 0.0f;
};

// Emits the open run as one segment with its background and decorations, measured as a whole
// string. An empty run emits nothing, so an emoji at the start of a line or right after another
// leaves no empty segment.
void close_run(Walk& walk, Run& run, const LinePlacement& line, bool at_line_end) {
  if (run.text.empty()) return;
  const SpanStyle& style = run.style != nullptr ? *run.style : kNoStyle;
  const std::string font(style.effective_font_id(walk.box.fontId));
  const float size = style.fontSize.value_or(walk.box.baseFontSize);
  const float width =
      measure_grapheme(run.text, font, style.bold, style.italic, size, walk.fonts, walk.emoji);
  walk.pieces.runs.push_back(
      TextSegment{run.text, font, style, walk.box.color, run.x, line.baseline, width, size});
  // A run of no width gets no background when it ends the line; before an emoji or a change of
  // style it still gets its rectangle.
  if (style.bgColor && (!at_line_end || width > 0.0f)) {
    walk.pieces.backgrounds.push_back(BgRect{*style.bgColor, run.x + width / 2.0f, line.band_y, width, line.advance});
  }
  add_decorations(walk.pieces.decorations, style, walk.metrics, walk.box.color, run.x, run.x + width, line.baseline,
                  size, line.scale);
  run.x += width;
  run.text.clear();
}

void walk_line(Walk& walk, std::string_view text, std::size_t start, std::span<const StyledRange> spans,
               const StyleLookup& styles, const LinePlacement& line, std::vector<layout::PositionedGlyph>& glyphs) {
  Run run{{}, nullptr, line.x0};
  // pen adds up the widths of single clusters and places the glyphs, while run.x adds up the
  // widths of whole runs and places the drawn pieces. The two can differ where a run measures
  // other than the sum of its clusters.
  float pen = line.x0;
  // A byte offset into the whole text of the box, not into this line, because the style ranges are
  // looked up by it.
  std::size_t p = start;
  graphemes::for_each_cluster(text, [&](std::size_t, std::string_view g) {
    // The range found must point into spans itself, since its distance from spans.data() gives the
    // style index: the second span gets 2.
    const StyledRange* range = styles.find_style_at_position(p);
    const SpanStyle& gs = range != nullptr ? range->style : kNoStyle;
    // The layout's style table holds the default style first, then the spans in order.
    const auto style_index = range != nullptr ? static_cast<std::uint32_t>(range - spans.data()) + 1u : 0u;
    const std::optional<std::string_view> icon =
        walk.emoji != nullptr ? walk.emoji->get_icon_name(g) : std::optional<std::string_view>{};
    if (icon) {
      // The text before the emoji has to be emitted first, because that is what moves run.x to the
      // emoji's left edge. The emoji is then a square whose side is the font size in force.
      close_run(walk, run, line, false);
      const float x1 = run.x;
      const float e = gs.fontSize.value_or(walk.box.baseFontSize);
      walk.pieces.emojis.push_back(EmojiSegment{std::string(*icon), x1 + e / 2.0f, line.emoji_y, e});
      if (gs.bgColor) walk.pieces.backgrounds.push_back(BgRect{*gs.bgColor, x1 + e / 2.0f, line.band_y, e, line.advance});
      glyphs.push_back(layout::PositionedGlyph{style_index, p, pen, line.baseline, e});
      run.x = x1 + e;
      pen += e;
    } else {
      // Clusters join the open run until the look changes, so neighbouring spans with equal styles
      // share one segment. The first cluster finds no style set, and the one after an emoji finds
      // no text, so neither closes anything.
      if (run.style && styles_differ(*run.style, gs) && !run.text.empty()) close_run(walk, run, line, false);
      const std::string_view font = gs.fontId ? std::string_view(*gs.fontId) : std::string_view(walk.box.fontId);
      const float a = measure_grapheme(g, font, gs.bold, gs.italic, gs.fontSize.value_or(walk.box.baseFontSize),
                                       walk.fonts, walk.emoji);
      glyphs.push_back(layout::PositionedGlyph{style_index, p, pen, line.baseline, a});
      run.text.append(g);
      run.style = &gs;
      pen += a;
    }
    p += g.size();
  });
  close_run(walk, run, line, true);
}

// Cuts the last run of a single line that runs past the inner width, ending it in "...".
void apply_ellipsis(const TextBoxContent& box, float inner_width, const FontManager& fonts,
                    const emoji::EmojiGlyphMap* emoji, LayoutPieces& pieces) {
  if (!box.singleLine || box.isEditing || pieces.runs.empty()) return;
  const TextSegment& last = pieces.runs.back();
  // Written as a negated comparison so that a width that is not a number also leaves the line as
  // it is.
  if (!(last.x + last.width > inner_width)) return;
  const float e = 3.0f * measure_grapheme(".", box.fontId, false, false, pieces.runs.front().font_size, fonts, emoji);
  const float limit = inner_width - e;
  // Finds the first run that reaches past the room left by the dots. With an inner width of 100
  // and dots 12 wide the limit is 88; if the runs end at 50 and 95, the second is cut and has 38
  // to fill.
  std::size_t k = 0;
  while (k < pieces.runs.size() && !(pieces.runs[k].x + pieces.runs[k].width > limit)) ++k;
  if (k == pieces.runs.size()) return;
  TextSegment& run = pieces.runs[k];
  const float room = limit - run.x;
  float kept = 0.0f;
  std::size_t cut = 0;
  bool full = false;
  // The walk cannot be stopped from inside, so full turns the remaining calls into no-ops. Without
  // it a narrow cluster after the cut could still be counted. With 38 to fill and clusters 10
  // wide, three are kept and the run becomes 30 + 12 = 42 wide.
  graphemes::for_each_cluster(run.text, [&](std::size_t pos, std::string_view g) {
    if (full) return;
    const float w = measure_grapheme(g, run.font_id, run.style.bold, run.style.italic, run.font_size, fonts, emoji);
    if (kept + w > room) {
      full = true;
      return;
    }
    kept += w;
    cut = pos + g.size();
  });
  run.text = run.text.substr(0, cut) + "...";
  run.width = kept + e;
  const float cut_x = run.x + run.width;
  pieces.runs.resize(k + 1);
  // Backgrounds that start at or after the cut go, and those that cross it keep their left edge
  // and lose the rest. A rectangle from 50 to 95 with the cut at 92 becomes 42 wide, so its centre
  // moves from 72.5 to 71.
  std::erase_if(pieces.backgrounds, [&](const BgRect& rect) { return rect.cx - rect.width / 2.0f >= cut_x; });
  for (BgRect& rect : pieces.backgrounds) {
    const float left = rect.cx - rect.width / 2.0f;
    if (left + rect.width > cut_x) {
      rect.width = max_of(cut_x - left, 0.0f);
      rect.cx = left + rect.width / 2.0f;
    }
  }
}

// Whole lines of the overflow: the first step between baselines that is finite and above
// half a unit.
float largest_scroll(const std::vector<LayoutLine>& lines, float overflow) {
  if (overflow <= 0.5f) return 0.0f;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const float d = lines[i].baseline - lines[i - 1].baseline;
    // Rounding down to whole steps keeps the top line from being cut through: an overflow of 50
    // with steps of 20 gives 40. An overflow no larger than one step is returned as it is, or it
    // would round to 0 and the rest could never be reached.
    if (std::isfinite(d) && d > 0.5f) return d >= overflow ? overflow : std::floor(overflow / d) * d;
  }
  return overflow;
}

std::string encode(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) {
    // Four bytes hold the longest UTF-8 form of a code point. utf8proc writes no terminator, so
    // the returned count decides how much is appended.
    utf8proc_uint8_t buffer[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

// Puts those of the components the entity lacks in one insert and leaves those it holds.
template <class... Gained>
void put_missing(VoskWorld& world, EntityId entity, std::tuple<Gained...> gained) {
  // Ends the recursion below. When the entity holds every component already there is nothing to
  // insert, and put_all is not called.
  if constexpr (sizeof...(Gained) > 0) {
    std::apply([&](Gained&... values) { world.put_all(entity, std::move(values)...); }, gained);
  }
}
// Looks at one component per step: a missing one is moved into the tuple, one the entity holds is
// dropped and its stored value stays. Nothing is written until the list is used up, so the entity
// changes once.
template <class... Gained, class T, class... Rest>
void put_missing(VoskWorld& world, EntityId entity, std::tuple<Gained...> gained, T next, Rest... rest) {
  if (world.get<T>(entity) == nullptr) {
    put_missing(world, entity, std::tuple_cat(std::move(gained), std::tuple<T>{std::move(next)}), std::move(rest)...);
  } else {
    put_missing(world, entity, std::move(gained), std::move(rest)...);
  }
}

}  // namespace

// The map is built anew on each call, so sync_textbox_inner asks for it just for boxes with text.
// No resource gives no map, and then no cluster is treated as an emoji.
std::optional<emoji::EmojiGlyphMap> world_emoji_map(const VoskWorld& world) {
  const auto* names = world.resource<varkel_plugin_svg::AtlasGlyphNames>();
  if (names == nullptr) return std::nullopt;
  return emoji_map_from_names(names->names);
}

std::uint64_t& text_layout_skips() { return layout_skips; }

// A font is in one of three states: not settled, settled with a face, or settled without one. Only
// the last counts as unavailable; a font still loading does not.
bool font_unavailable(const FontManager& fonts, std::string_view font_id) {
  return fonts.is_font_settled(font_id) && !fonts.has_loaded_face(font_id);
}

// Picks the font to measure with, or none while the answer is still open. A font without a face is
// replaced by the default font once that is settled. If the default has no face either, the
// asked-for id is returned, so that the layout goes ahead instead of waiting forever.
std::optional<std::string> layout_font(const FontManager& fonts, std::string_view font_id) {
  if (!fonts.is_font_settled(font_id)) return std::nullopt;
  if (!font_unavailable(fonts, font_id)) return std::string(font_id);
  const std::string& fallback = fonts.config.default_font;
  if (!fonts.is_font_settled(fallback)) return std::nullopt;
  return font_unavailable(fonts, fallback) ? std::string(font_id) : fallback;
}

// Reads each name as hexadecimal code points joined by dashes and files it under the UTF-8 text
// they spell. A name with one bad piece is skipped as a whole, since a partial key would match
// other text.
emoji::EmojiGlyphMap emoji_map_from_names(const std::vector<std::string>& names) {
  emoji::EmojiGlyphMap map;
  for (const std::string& name : names) {
    std::u32string chars;
    bool valid = true;
    std::size_t from = 0;
    while (valid) {
      const std::size_t dash = name.find('-', from);
      const std::string_view piece = std::string_view(name).substr(from, dash == std::string::npos ? dash : dash - from);
      std::uint32_t value = 0;
      const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
      // from_chars stops at the first character that is not a hex digit without reporting an
      // error, so the end must be checked too. Surrogates and values above 0x10FFFF are refused
      // because they have no UTF-8 form.
      valid = !piece.empty() && error == std::errc{} && end == piece.data() + piece.size() && value <= 0x10FFFF &&
              !(value >= 0xD800 && value <= 0xDFFF);
      if (valid) chars.push_back(static_cast<char32_t>(value));
      if (dash == std::string::npos) break;
      from = dash + 1;
    }
    if (!valid || chars.empty()) continue;
    map.icons.insert_or_assign(encode(chars), name);
    // The name "2764" is filed both as U+2764 alone and with U+FE0F after it, so either spelling
    // in the text finds the icon. Where two names give the same key, the later one wins.
    if (chars.find(U'\uFE0F') == std::u32string::npos) map.icons.insert_or_assign(encode(chars + U'\uFE0F'), name);
  }
  return map;
}

// Returns false while a font is awaited. True covers a finished layout, a box with nothing to do,
// an entity without a text box and a layout handed over to elsewhere.
bool sync_textbox(EntityId entity, VoskWorld& world, FontManager& fonts, const LayoutElsewhere* elsewhere) {
  const bool fixed = world.get<core_components::FixedScreenSize>(entity) != nullptr;
  if (auto* box = world.get_mut<TextBoxContent>(entity)) {
    if (box->fixedScreenSize != fixed) box->fixedScreenSize = fixed;
    if (box->pendingFontId) {
      if (!font_unavailable(fonts, *box->pendingFontId) && fonts.is_font_settled(*box->pendingFontId)) {
        box->fontId = std::move(*box->pendingFontId);
        box->pendingFontId.reset();
        box->needsLayout = true;
      } else if (font_unavailable(fonts, *box->pendingFontId)) {
        // It gives no face: waiting would keep the box, and the frames, busy forever.
        box->pendingFontId.reset();
      } else {
        // Until the font settles the box keeps its old font, and no layout, scale or caret work is
        // done for it.
        fonts.request_font_loading_full(*box->pendingFontId);
        return false;
      }
    }
  }
  const auto* current = world.get<TextBoxContent>(entity);
  if (current == nullptr) return true;

  const bool work = has_work(*current);
  float sx = 1.0f;
  float sy = 1.0f;
  if (!fixed && world.get<core_components::SkipTextScaleBake>(entity) == nullptr) {
    if (const auto* transform = world.get<core_components::Transform>(entity)) {
      sx = transform->scale.x;
      sy = transform->scale.y;
    }
  }
  // A scale on the entity is worked into the box's own sizes, so that the text is laid out at its
  // real size. Fixed-size boxes and those with SkipTextScaleBake keep sx and sy at 1 and never get
  // here with work to bake.
  const bool bake = std::fabs(sx - 1.0f) > kScaleEpsilon || std::fabs(sy - 1.0f) > kScaleEpsilon;
  if (!work && !bake) return true;

  if (bake) {
    auto* box = world.get_mut<TextBoxContent>(entity);
    if (box->resizeMode == text_box::TextResizeMode::FixedFont) {
      box->width *= sx;
      if (box->height) *box->height *= sy;
    } else {
      // One font size cannot follow two factors, so it takes their mean: a scale of 2 by 1 makes
      // the box twice as wide and its fonts 1.5 times as large. In FixedFont mode just the sides
      // change and the text wraps anew.
      const float m = (sx + sy) / 2.0f;
      box->fontSize *= m;
      box->baseFontSize *= m;
      box->width *= sx;
      if (box->height) *box->height *= sy;
    }
    box->needsLayout = true;
    if (auto* transform = world.get_mut<core_components::Transform>(entity)) {
      // The scale now lives in the box's sizes; left in the transform, it would be applied again
      // at the next call.
      transform->scale = {1.0f, 1.0f};
      world.dirty.mark_component_changed<core_components::Transform>(entity);
    }
    // A baked box goes straight to its layout, past the skip and the hand-over below. If the font
    // is not ready, the new sizes and needsLayout stay in the record and a later call carries on
    // from there.
    return sync_textbox_inner(entity, world, fonts, *world.get<TextBoxContent>(entity));
  }

  TextBoxContent copy = *current;
  if (copy.needsLayout) {
    const auto* signature = world.get<TextLayoutSignature>(entity);
    // All of these must hold before the old layout can stand in for a new one. An edited box or
    // one with its overlay due is laid out even if the signature matches.
    if (signature != nullptr && has_text_run(world, entity) && !copy.isEditing && !copy.jsEditing &&
        !copy.overlayDirty && components::content_layout_signature(copy) == *signature) {
      world.get_mut<TextBoxContent>(entity)->needsLayout = false;
      ++layout_skips;
      return true;
    }
    // An empty box is laid out here in less time than its hand-over would take.
    if (elsewhere != nullptr && !copy.isEditing && !copy.jsEditing && !has_caret_work(copy) &&
        !copy.content.to_plain_text().empty() && layout_font(fonts, copy.fontId)) {
      (*elsewhere)(entity, std::move(copy));
      // Here true means handed over, not laid out. This function leaves needsLayout set in the
      // record; apply_text_box_layout clears it when the result is stored.
      return true;
    }
    return sync_textbox_inner(entity, world, fonts, std::move(copy));
  }
  if (!has_caret_work(copy)) return true;
  // The cached lines are enough to place a caret or answer a click. Without them the box needs the
  // full layout first.
  if (copy.layoutCache) {
    refresh_caret(world, entity, std::move(copy));
    return true;
  }
  return sync_textbox_inner(entity, world, fonts, std::move(copy));
}

bool sync_textbox_inner(EntityId entity, VoskWorld& world, FontManager& fonts, TextBoxContent content) {
  // Asking whether the font is ready costs a box that holds no text as much as its layout:
  // the layout asks once, and none means the font is on its way. Such a box needs no emoji.
  const std::string font_id = content.fontId;
  const std::optional<emoji::EmojiGlyphMap> emoji_map =
      content.content.to_plain_text().empty() ? std::nullopt : world_emoji_map(world);
  std::optional<TextBoxLayout> laid = lay_out_text_box(std::move(content), fonts, emoji_map ? &*emoji_map : nullptr);
  if (!laid) {
    // Asks for the font that held up the layout: the box's own while that is unsettled, or the
    // default once the box's own has turned out to have no face.
    fonts.request_font_loading_full(font_unavailable(fonts, font_id) ? fonts.config.default_font : font_id);
    return false;
  }
  apply_text_box_layout(entity, world, std::move(*laid));
  return true;
}

// Everything it reads comes in through the arguments and it needs no world, which is why
// sync_textbox can hand this half over and leave the writing to apply_text_box_layout. It gives no
// result just when layout_font has no answer yet.
std::optional<TextBoxLayout> lay_out_text_box(TextBoxContent content, const FontManager& fonts,
                                              const emoji::EmojiGlyphMap* emoji) {
  // 1. The font to measure with.
  const std::optional<std::string> font = layout_font(fonts, content.fontId);
  if (!font) return std::nullopt;
  // The record keeps its font; only this layout's copy uses the stand-in.
  content.fontId = *font;

  // 2. Auto-fit.
  std::optional<AutoFit> fitted = fit_text_box(content, fonts);
  // This fits the copy. The fit also travels with the result, so that apply_text_box_layout can
  // put it into the stored record.
  apply_auto_fit(content, fitted);

  // 6. A turned box is laid out a quarter turn round and turned into place by its children.
  const bool rotated = !content.isEditing && !content.jsEditing && std::fabs(content.textRotation) > kRotationEpsilon;
  // Only a turned box needs a copy with its sides swapped.
  std::optional<TextBoxContent> turned;
  if (rotated) {
    turned.emplace(content);
    // A box 200 wide and 80 high is laid out as 80 wide and 200 high. Without a height the width
    // serves for both sides.
    turned->width = content.height.value_or(content.width);
    turned->height = content.width;
  }
  const TextBoxContent& laid = turned ? *turned : content;

  // 7. Inputs.
  const float inner = max_of(laid.width - 2.0f * laid.padding, 0.0f);
  // An auto-fit wrap width narrows the wrapping alone; alignment still goes by inner. Values that
  // are not positive, not finite or wider than inner are ignored.
  float wrap = inner;
  if (laid.autoFitWrapWidth && *laid.autoFitWrapWidth > 0.0f && std::isfinite(*laid.autoFitWrapWidth) &&
      *laid.autoFitWrapWidth <= inner) {
    wrap = *laid.autoFitWrapWidth;
  }
  const FontMetrics metrics = fonts.get_metrics(laid.fontId, false, false);
  // Font sizes are set against the cap height: with size 14, a cap height of 0.7 and a correction
  // of 1, the scale is 20, and an ascent of 0.9 becomes 18 units.
  const float cap = metrics.cap_height;
  const float ascent = metrics.ascent;
  const float descent = metrics.descent;
  const float k = fonts.get_size_correction(laid.fontId, false, false);
  std::string text = laid.content.to_plain_text();

  LayoutPieces pieces;
  LayoutResult result;
  result.styles.emplace_back();
  float text_height = 0.0f;
  if (text.empty()) {
    // 8. One empty line at the top padding.
    const float s0 = laid.baseFontSize / cap * k;
    LayoutLine line;
    line.baseline = laid.padding + ascent * s0;
    line.ascent = ascent * s0;
    line.descent = descent * s0;
    // With no text to measure, the line sits at the start, middle or end of the inner width. For a
    // width of 200 and a padding of 10 that is 10, 100 or 190.
    line.x = laid.alignment == TextAlignment::Left     ? laid.padding
             : laid.alignment == TextAlignment::Center ? laid.padding + inner / 2.0f
                                                       : laid.padding + inner;
    result.lines.push_back(std::move(line));
    text_height = (ascent + descent) * s0;
    result.layout_width = 0.0f;
  } else {
    // 9. Spans and wrapping.
    std::vector<StyledRange> spans = laid.content.styled_spans_with_ranges();
    if (laid.autoFit != AutoFitMode::None) {
      std::vector<StyledRange> scaled;
      write_scaled_styled_spans(spans, scaled, laid.baseFontSize, laid.fontSize);
      spans = std::move(scaled);
    }
    if (laid.singleLine) {
      // One byte replaces one byte, so the spans' offsets still fit the text.
      std::ranges::replace(text, '\n', ' ');
      wrap = std::numeric_limits<float>::max();
    }
    // Built after the scaling and the last change to spans: walk_line measures the distance of the
    // ranges found here from spans.data(), so spans must stay put until the lines are done.
    const StyleLookup styles(spans);
    const std::vector<WrappedLine> wrapped =
        wrap_styled_text(text, laid.fontId, styles, wrap, laid.baseFontSize, fonts, emoji, laid.isEditing);
    result.styles.reserve(spans.size() + 1);
    for (const StyledRange& range : spans) result.styles.push_back(range.style);

    // 10. Lines.
    Walk walk{laid, fonts, emoji, metrics, pieces};
    float top = laid.padding;
    // Carried from line to line: a line of nothing but white space takes the size of the line
    // before it, and the base size if it comes first.
    float size = laid.baseFontSize;
    float last_scale = size / cap * k;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      const WrappedLine& w = wrapped[i];
      if (!graphemes::trim_white_space(w.text).empty()) {
        size = max_font_size_for_line(w.text, w.start, styles, laid.baseFontSize);
      }
      LinePlacement line;
      line.scale = size / cap * k;
      line.advance = laid.lineHeight * size;
      // Centres the capitals in the line's advance. Capitals 14 high in an advance of 20 give 17
      // above the baseline and 3 below, which leaves 3 free on either side of them.
      const float half = (cap * line.scale + line.advance) / 2.0f;
      line.baseline = top + ascent * line.scale;
      const std::string_view trimmed = without_trailing_white_space(w.text);
      const float wt = measure_styled_text_width(trimmed, w.start, laid.fontId, styles, laid.baseFontSize, fonts, emoji);
      // Trailing white space counts in the full width but not in the width used for alignment, or
      // a space at a wrap would push centred and right-aligned text to the left. The second
      // measurement is saved when nothing was trimmed.
      const float wf = trimmed.size() == w.text.size()
                           ? wt
                           : measure_styled_text_width(w.text, w.start, laid.fontId, styles, laid.baseFontSize, fonts,
                                                       emoji);
      // A line wider than the inner width starts at the padding, because the free space is not
      // allowed to go below 0.
      line.x0 = laid.alignment == TextAlignment::Left     ? laid.padding
                : laid.alignment == TextAlignment::Center ? laid.padding + max_of(inner - wt, 0.0f) / 2.0f
                                                          : laid.padding + max_of(inner - wt, 0.0f);
      // A band that would start above the box is moved down with its height kept: a baseline at 15
      // with half at 17 puts its top at 0 instead of -2, and its centre at 10 for an advance of
      // 20.
      line.band_y = max_of(line.baseline - half, 0.0f) + line.advance / 2.0f;
      line.emoji_y = line.baseline - 0.35f * laid.baseFontSize;

      LayoutLine out;
      out.glyphs.reserve(w.text.size());  // at most one glyph a byte
      walk_line(walk, w.text, w.start, spans, styles, line, out.glyphs);
      if (const auto marker = list_marker_len_at_line_start(w.text)) out.marker_end = w.start + *marker;
      out.start = w.start;
      out.end = w.end;
      out.baseline = line.baseline;
      out.full_width = wf;
      out.trimmed_width = wt;
      out.ascent = half;
      out.descent = line.advance - half;
      out.x = line.x0;
      result.lines.push_back(std::move(out));
      if (i + 1 < wrapped.size()) text_height += line.advance;
      last_scale = line.scale;
      top += line.advance;
    }
    // 11.
    text_height += (ascent + descent) * last_scale;
    result.layout_width = inner;
    // 13.
    apply_ellipsis(laid, inner, fonts, emoji, pieces);
  }
  // 12.
  result.content_height = text_height + 2.0f * laid.padding;

  // The content goes back with its sides unswapped, not as the turned copy; the rotated flag tells
  // the second half how the lines were made.
  return TextBoxLayout{std::move(content), fitted, rotated, std::move(text), std::move(result), std::move(pieces)};
}

// The order of the steps matters: the height fixes the bounds and the frame, the frame places the
// clicks, and the clicks set the selection that the children are built from. The result is moved
// into the cache last, because the steps before still read it.
void apply_text_box_layout(EntityId entity, VoskWorld& world, TextBoxLayout laid) {
  if (auto* stored = world.get_mut<TextBoxContent>(entity)) apply_auto_fit(*stored, laid.fitted);
  TextBoxContent& content = laid.content;
  LayoutResult& result = laid.result;
  LayoutPieces& pieces = laid.pieces;
  const bool rotated = laid.rotated;
  const std::string& text = laid.text;

  // 3. The previous children: marks, caret and selection go now, the rest is reused.
  TextBoxLinks previous;
  if (const auto* links = world.get<TextBoxLinks>(entity)) previous = *links;
  for (const EntityId child : previous.decorations) (void)world.despawn(child);
  for (const EntityId child : previous.selectionRects) (void)world.despawn(child);
  if (previous.caretLine) (void)world.despawn(*previous.caretLine);
  // Emptied so that update_children is not given ids that have just been despawned.
  previous.decorations.clear();
  previous.selectionRects.clear();
  previous.caretLine.reset();

  // 15. Height: a box grows to its text and never shrinks below its authored height.
  float height = result.content_height;
  if (rotated) {
    height = content.height.value_or(result.content_height);
  } else if (content.height) {
    // Boxes whose height is managed by their owner, clipped or auto-fitted keep the height they
    // have, and their text may run past it.
    const bool fixed = world.get<components::OwnerManagedTextBoxHeight>(entity) != nullptr || content.overflowClip ||
                       content.autoFit != AutoFitMode::None;
    height = fixed ? *content.height : max_of(*content.height, result.content_height);
    // Growth of up to 0.1 is used for this layout but not stored, so rounding does not change the
    // record. A height of 100 with content of 130 is stored as 130; with content of 100.05 it
    // stays 100.
    if (height > *content.height + 0.1f) {
      if (auto* box = world.get_mut<TextBoxContent>(entity)) box->height = height;
      content.height = height;
    }
  }

  // 16. Bounds, unless a shape keeps its own. A box laid out for the first time gains them
  // with its stacking, links and signature in one insert, the last two written for real
  // below: each on its own would move the entity, with everything it holds, to another
  // storage table.
  if (world.get<varkel_plugin_shape_element::components::Geometry>(entity) == nullptr) {
    core_components::BoundingBox bounds;
    if (content.centered) {
      const auto [ox, oy] = content.contentOffset;
      bounds = {{ox - content.width / 2.0f, oy - height / 2.0f}, {ox + content.width / 2.0f, oy + height / 2.0f}};
    } else {
      bounds = {{0.0f, 0.0f}, {content.width, height}};
    }
    // put_missing leaves a component the entity already holds untouched, so bounds that exist need
    // a put of their own to take the new size.
    if (world.get<core_components::BoundingBox>(entity) != nullptr) {
      world.put(entity, bounds);
      put_missing(world, entity, std::tuple{}, kTextBoxZ, TextBoxLinks{}, TextLayoutSignature{});
    } else {
      put_missing(world, entity, std::tuple{}, bounds, kTextBoxZ, TextBoxLinks{}, TextLayoutSignature{});
    }
  } else {
    put_missing(world, entity, std::tuple{}, kTextBoxZ, TextBoxLinks{}, TextLayoutSignature{});
  }

  // 17. Frame.
  layout::LayoutFrame& frame = pieces.frame;
  frame.origin = {content.contentOffset.first, content.contentOffset.second};
  if (content.centered) {
    frame.origin.x -= content.width / 2.0f;
    frame.origin.y -= height / 2.0f;
  }
  // What the padding and the reserved strip leave for the text. It can be negative in a low box,
  // which is why the scrolling below raises it to 0.
  const float available = height - 2.0f * content.padding - content.reservedBottom;
  const float inner_text = result.content_height - 2.0f * content.padding;
  const float v = layout::vertical_alignment_offset(content.verticalAlign, available, inner_text);
  float scroll = 0.0f;
  if (content.overflowClip) {
    if (content.isEditing && content.height) {
      const auto* world_box = world.get<TextBoxContent>(entity);
      // The record's selection comes first, because content is a copy made before the layout. The
      // scroll then follows the caret, while a box not being edited has its old offset limited to
      // what still overflows.
      const editing::Cursor focus = (world_box != nullptr ? world_box->selection : content.selection).focus;
      const editing::CaretRect caret = editing::Cursor::geometry(focus.index, focus.prefer_next_line, result.lines, 2.0f);
      scroll = layout::caret_following_scroll(max_of(available, 0.0f), inner_text, content.scrollOffset, caret.y,
                                              caret.height);
    } else {
      const float overflow = max_of(inner_text - max_of(available, 0.0f), 0.0f);
      scroll = std::clamp(content.scrollOffset, 0.0f, largest_scroll(result.lines, overflow));
    }
    if (auto* box = world.get_mut<TextBoxContent>(entity)) box->scrollOffset = scroll;
    content.scrollOffset = scroll;
  }
  // Alignment moves the lines down and scrolling moves them up, so one offset carries both.
  frame.dy = v - scroll;
  if (content.overflowClip && content.height) frame.clip = std::pair{0.0f, height};
  frame.width = content.width;
  frame.height = height;
  if (rotated) {
    const float w = content.width;
    const float h = content.height.value_or(content.width);
    frame.rotated = true;
    frame.angle = content.textRotation;
    // The lines of a turned box stack along its width, so the width takes the place of the height
    // in the vertical alignment.
    frame.rotated_dy =
        layout::vertical_alignment_offset(content.verticalAlign, w - 2.0f * content.padding - content.reservedBottom, inner_text);
    // The unturned text area is h wide and w high around the content offset: a box 200 by 80 with
    // no offset starts at -40, -100.
    frame.rotated_origin = {content.contentOffset.first - h / 2.0f, content.contentOffset.second - w / 2.0f};
    frame.pivot = content.centered ? layout::Point{0.0f, 0.0f} : layout::Point{w / 2.0f, height / 2.0f};
  }

  // 18. Pending clicks, against the new lines.
  if (auto* box = world.get_mut<TextBoxContent>(entity); box != nullptr && (box->pendingClick || box->pendingDoubleClick)) {
    layout::Point offset{-frame.origin.x, -frame.origin.y};
    if (const auto* bounds = world.get<core_components::BoundingBox>(entity)) {
      // Clicks are measured from the corner of the bounds and lines from the frame's origin. In a
      // centred box that got its bounds above, both are the same point and the offset is 0.
      offset = {bounds->min.x - frame.origin.x, bounds->min.y - frame.origin.y};
    }
    const std::vector<LayoutLine> lines = layout::shifted_lines(result.lines, frame.dy);
    // A double click wins and clears the single click as well, which would otherwise collapse the
    // selected word to a caret at the next sync.
    if (box->pendingDoubleClick) {
      const layout::Point point{box->pendingDoubleClick->first + offset.x, box->pendingDoubleClick->second + offset.y};
      box->selection = editing::Selection::word_at_point(lines, text, point);
      box->pendingDoubleClick.reset();
      box->pendingClick.reset();
    } else {
      const layout::Point point{box->pendingClick->first + offset.x, box->pendingClick->second + offset.y};
      const editing::Cursor cursor = editing::Cursor::from_point(lines, point);
      box->selection = {cursor, cursor};
      box->pendingClick.reset();
    }
  }

  // 19. Children.
  pieces.lines = result.lines;
  const auto* world_box = world.get<TextBoxContent>(entity);
  const editing::Selection selection = world_box != nullptr ? world_box->selection : editing::Selection{};
  update_children(world, entity, content, previous, pieces, selection);

  // 20. Write-back, marking nothing.
  const bool hidden = text_hidden(world, entity);
  if (auto* box = world.get_mut<TextBoxContent>(entity)) {
    box->layoutCache = std::move(result);
    box->bgRects.clear();
    if (!hidden) {
      for (const BgRect& rect : pieces.backgrounds) {
        // The pieces hold the centre of a rectangle, the record its left and top edge.
        box->bgRects.push_back({rect.color,
                                {rect.cx - rect.width / 2.0f, rect.cy - rect.height / 2.0f, rect.width, rect.height}});
      }
    }
    box->needsLayout = false;
    // box is not used after this put, because an insert can move the entity's components; the
    // signature below fetches the record again.
    if (update_selection_style_state(*box)) world.put(entity, core_components::InteractiveChanged{true});
    // 21. The signature of what was laid out.
    world.put(entity, components::content_layout_signature(*world.get<TextBoxContent>(entity)));
  }
}

// Tells whether a box is near enough to the view and large enough on screen to be laid out now.
// Where that cannot be judged, with no view, a parent, or neither usable bounds nor a transform,
// the answer is true, so that no such box is held back.
bool layout_immediate(const VoskWorld& world, EntityId entity, std::optional<View> view) {
  if (!view) return true;
  if (world.get<core_components::Parent>(entity) != nullptr) return true;
  float hw = 80.0f;
  float hh = 40.0f;
  float cx = 0.0f;
  float cy = 0.0f;
  const auto* bounds = world.get<core_components::BoundingBox>(entity);
  const auto* transform = world.get<core_components::Transform>(entity);
  const float bhw = bounds != nullptr ? std::fabs(bounds->max.x - bounds->min.x) / 2.0f : 0.0f;
  const float bhh = bounds != nullptr ? std::fabs(bounds->max.y - bounds->min.y) / 2.0f : 0.0f;
  // Bounds that are not finite, or have no extent either way, are passed over. The box then counts
  // as 160 by 80 around its transform's position.
  if (bounds != nullptr && std::isfinite(bhw) && std::isfinite(bhh) && (bhw > 0.0f || bhh > 0.0f)) {
    hw = bhw;
    hh = bhh;
    // The box is local: its middle lies on the board where the transform puts it.
    cx = (bounds->min.x + bounds->max.x) / 2.0f;
    cy = (bounds->min.y + bounds->max.y) / 2.0f;
    if (transform != nullptr) {
      cx = cx * transform->scale.x + transform->position.x;
      cy = cy * transform->scale.y + transform->position.y;
      hw *= std::fabs(transform->scale.x);
      hh *= std::fabs(transform->scale.y);
    }
  } else if (transform != nullptr) {
    cx = transform->position.x;
    cy = transform->position.y;
  } else {
    return true;
  }
  // Boxes less than 10 units high after zooming can wait: a height of 80 at a zoom of 0.1 gives 8
  // and is refused.
  if (2.0f * hh * view->zoom < 10.0f) return false;
  // The margin is half of the view's larger half side, but at least 400. A half width of 1000
  // gives 500, so a box with a half width of 80 counts until its centre is 1580 away.
  const float margin = max_of(0.5f * max_of(view->half_width, view->half_height), 400.0f);
  return std::fabs(cx - view->center_x) <= view->half_width + margin + hw &&
         std::fabs(cy - view->center_y) <= view->half_height + margin + hh;
}

}  // namespace varkel_plugin_text::system
