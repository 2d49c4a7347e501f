/*
 * Builds the JSON object that describes a text box to the user interface. The base keys come from
 * the box and from the one style its options should show; while the box is edited, the text,
 * selection and geometry are added, with font figures and layout positions if the fonts and a
 * cached layout exist. Float values pass through one helper so that the output holds no NaN or
 * infinity, and selection offsets leave as character counts instead of bytes.
 */
#include <varkel_plugin_text/ui_json.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <varkel_plugin_text/positions.hpp>

namespace varkel_plugin_text::ui_json {

namespace {

using text_box::AutoFitMode;
using text_box::Rgba;
using text_box::SpanStyle;

// JSON has no NaN or infinity, so such a value goes out as null.
Json number(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

std::string hex(const Rgba& c) { return rgba_to_hex(c[0], c[1], c[2], c[3]); }

Json hex_or_null(const std::optional<Rgba>& c) { return c ? Json(hex(*c)) : Json(nullptr); }

// The style the options show: at the selection's start while edited, else at the caret;
// a pending style at a collapsed caret wins.
SpanStyle shown_style(const TextBoxContent& box) {
  const auto& s = box.selection;
  const bool collapsed = s.anchor.index == s.focus.index;
  if (box.isEditing && collapsed && box.pendingStyle) return *box.pendingStyle;
  const std::size_t p = box.isEditing ? std::min(s.anchor.index, s.focus.index) : s.focus.index;
  return box.content.get_style_at_position(p);
}

// How far the text sits below the box's top: its vertical alignment in the room the box
// leaves, less the scroll.
float vertical_offset(const TextBoxContent& box, const layout::LayoutResult& laid) {
  float offset = 0.0f;
  if (box.verticalAlign != text_box::VerticalAlign::Top) {
    const float h = box.height.value_or(laid.content_height);
    // content_height includes the padding above and below, so it is taken off both sides. Height
    // 100, padding 10, nothing reserved and content height 60 leave inner 80 and text 40: the gap
    // of 40 moves centred text down 20 and bottom text down 40. Text taller than its room gets a
    // gap of 0 and starts at the top.
    const float inner = std::max(0.0f, h - 2.0f * box.padding - box.reservedBottom);
    const float text = std::max(0.0f, laid.content_height - 2.0f * box.padding);
    const float gap = std::max(0.0f, inner - text);
    offset = box.verticalAlign == text_box::VerticalAlign::Center ? gap * 0.5f : gap;
  }
  return offset - box.scrollOffset;
}

void write_editing(Json& out, const TextBoxContent& box, const FontManager* fonts) {
  const std::string plain = box.content.to_plain_text();
  const auto [lo, hi] = std::minmax(box.selection.anchor.index, box.selection.focus.index);
  out["plainText"] = plain;
  out["selectionStart"] = byte_to_char_idx(plain, lo);
  out["selectionEnd"] = byte_to_char_idx(plain, hi);
  out["richHtml"] = box.content.to_html();
  out["boxWidth"] = number(box.width);
  if (box.height) out["boxHeight"] = number(*box.height);
  out["reservedBottom"] = number(box.reservedBottom);
  out["padding"] = number(box.padding);
  if (box.autoFitWrapWidth) out["autoFitWrapWidth"] = number(*box.autoFitWrapWidth);
  out["overflowClip"] = box.overflowClip;
  const bool fit = box.autoFit == AutoFitMode::ShrinkToFit;
  if (fit) {
    out["autoFit"] = true;
    out["minFontSize"] = number(box.minFontSize);
    out["maxFontSize"] = number(box.maxFontSize);
  }
  if (fonts != nullptr) {
    const float k = fonts->get_size_correction(box.fontId, false, false);
    const auto m = fonts->get_metrics(box.fontId, false, false);
    const float base = box.baseFontSize;
    out["modelLineHeight"] = number(box.lineHeight);
    out["renderedFontSize"] = number(k * base);
    // base cancels out, leaving k * ascent / cap_height: with k 1, ascent 0.9 and cap height 0.6
    // the ratio is 1.5. A zero base or cap height makes the result non-finite, which number turns
    // into null.
    out["ascentRatio"] = number(k * (base / m.cap_height) * m.ascent / base);
    if (fit) out["capRatio"] = number(m.cap_height / (m.ascent + m.descent));
  }
  if (!box.layoutCache) return;
  const auto& laid = *box.layoutCache;
  const float offset = vertical_offset(box, laid);
  // A single line has no neighbour to measure against, so its advance is computed: size 16 at line
  // height 1.2 gives 19.2.
  out["lineAdvance"] = number(laid.lines.size() >= 2 ? laid.lines[1].baseline - laid.lines[0].baseline
                                                      : box.baseFontSize * box.lineHeight);
  out["contentTop"] = number(box.padding + offset);
  if (!laid.lines.empty()) out["firstBaseline"] = number(laid.lines.front().baseline + offset);
  if (box.bgRects.empty()) return;
  Json rects = Json::array();
  for (const auto& bg : box.bgRects) {
    const auto& [left, top, w, h] = bg.rect;
    // The rectangle is kept by its left top corner but goes out by its centre: left 10, top 20, 40
    // wide and 10 high with an offset of 5 becomes 30, 30, 40, 10.
    rects.push_back(Json::array({number(left + w / 2.0f), number(top + h / 2.0f + offset), number(w), number(h),
                                 Json::array({number(bg.color[0]), number(bg.color[1]), number(bg.color[2]),
                                              number(bg.color[3])})}));
  }
  out["bgRects"] = std::move(rects);
}

}  // namespace

std::string rgba_to_hex(float r, float g, float b, float /*a*/) {
  const auto channel = [](float v) {
    // std::clamp would pass NaN through, and converting NaN to unsigned is undefined.
    const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, written as 80.
    return static_cast<unsigned>(std::floor(clamped * 255.0f + 0.5f));
  };
  return fmt::format("#{:02X}{:02X}{:02X}", channel(r), channel(g), channel(b));
}

std::size_t byte_to_char_idx(std::string_view text, std::size_t b) {
  const std::size_t end = positions::floor_char_boundary(text, b);
  // Counts the bytes that are not UTF-8 continuation bytes, thus one per code point: in "aéb" byte
  // 3 lies after two characters.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end),
                                                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Json build_text_ui_json(const TextBoxContent& box, const FontManager* fonts) {
  const SpanStyle style = shown_style(box);
  Json out = Json::object();
  out["fontId"] = box.pendingFontId ? *box.pendingFontId : style.fontId ? *style.fontId : box.fontId;
  out["fontSize"] = number(box.isEditing ? style.fontSize.value_or(box.baseFontSize) : box.baseFontSize);
  out["baseFontSize"] = number(box.baseFontSize);
  // fontSize is the size as set; auto-fit puts its result in baseFontSize, so the two can differ.
  out["authoredBaseFontSize"] = number(box.fontSize);
  out["lineHeight"] = number(box.lineHeight);
  out["alignment"] = alignment_name(box.alignment);
  out["verticalAlign"] = vertical_align_name(box.verticalAlign);
  out["isEditing"] = box.isEditing;
  out["jsEditing"] = box.jsEditing;
  out["baseColor"] = hex(box.color);
  out["color"] = hex(style.color.value_or(box.color));
  out["bgColor"] = hex_or_null(style.bgColor);
  out["fillColor"] = hex_or_null(box.fillColor);
  out["bold"] = style.bold;
  out["italic"] = style.italic;
  out["underline"] = style.underline;
  out["strikethrough"] = style.strikethrough;
  out["error"] = style.error;
  out["singleLine"] = box.singleLine;
  out["fixedScreenSize"] = box.fixedScreenSize;
  out["textRotation"] = number(box.textRotation);
  if (box.isEditing) write_editing(out, box, fonts);
  return out;
}

std::string_view alignment_name(text_box::TextAlignment alignment) {
  switch (alignment) {
    case text_box::TextAlignment::Center: return "center";
    case text_box::TextAlignment::Right: return "right";
    // Left shares the return below, which also serves a value outside the enum.
    case text_box::TextAlignment::Left: break;
  }
  return "left";
}

std::string_view vertical_align_name(text_box::VerticalAlign align) {
  switch (align) {
    case text_box::VerticalAlign::Center: return "middle";
    case text_box::VerticalAlign::Bottom: return "bottom";
    case text_box::VerticalAlign::Top: break;
  }
  return "top";
}

}  // namespace varkel_plugin_text::ui_json
