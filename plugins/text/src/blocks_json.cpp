/*
 * Converts rich text blocks to and from two JSON forms. The stored form is written by
 * serialize_blocks and read by parse_blocks, each going down through items to spans; style keys
 * sit directly on the span, and keys this client does not know are carried in `extra` through
 * reading and writing. The editor form is only read, by parse_editor_blocks: style sits in a
 * nested "style" object, unknown keys are dropped, and the result has at least one block. Both
 * readers replace or skip unusable values instead of rejecting the document.
 */
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_text/blocks_json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include <varkel_plugin_text/color.hpp>

#include "numeric.hpp"

namespace varkel_plugin_text::blocks_json {
namespace {

using text_box::BlockKind;
using text_box::SpanStyle;
using varkel_base::json::from_f32;

constexpr std::uint8_t kMaxIndent = 8;

using varkel_core::tagged_json::member;

// Only a JSON true switches a mark on; 1 or "true" leaves it off.
bool is_true(const Json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// The object's keys but the named ones; null when none remain.
Json others(const Json& object, std::span<const std::string_view> known) {
  Json out;
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items()) {
    // Known keys must stay out of the result: the writers omit marks that are off, so a "bold"
    // kept here would come back after the user cleared it.
    if (std::ranges::find(known, std::string_view(key)) == known.end()) out[key] = value;
  }
  return out;
}

// Other writers' keys first, so that this client's own always win.
Json with_others(const Json& extra) { return extra.is_object() ? extra : Json::object(); }

// The span keys this client owns. A new one has to be added here as well as in parse_spans and
// serialize_spans, or its old value would also travel in `extra`.
constexpr std::array<std::string_view, 10> kSpanKeys{
    "text", "bold", "italic", "underline", "strikethrough", "error", "color", "bgColor", "fontId", "fontSize"};
// "text" is listed although it is not written for paragraphs: spans_of turns it into a span, and
// keeping it would leave the old text beside the new spans. The same holds for items.
constexpr std::array<std::string_view, 3> kParagraphKeys{"type", "spans", "text"};
constexpr std::array<std::string_view, 2> kListKeys{"type", "items"};
constexpr std::array<std::string_view, 3> kItemKeys{"spans", "text", "indentLevel"};

// A non-negative integer's low 8 bits, at most 8; anything else 0.
std::uint8_t indent_level(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return 0;
  if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) return 0;
  // The low byte is taken before the limit: 3 stays 3, 20 becomes 8, 256 becomes 0 and 300 becomes
  // 44, then 8. Negative numbers and fractions have already given 0.
  const auto low = static_cast<std::uint8_t>(value->get<std::uint64_t>() & 0xFFU);
  return std::min(low, kMaxIndent);
}

// The spans of an object's "spans" array, else one span of its "text" string; none when
// it has neither.
std::optional<std::vector<TextSpan>> spans_of(const Json& object) {
  // An empty array counts as found and gives an empty list, not none, so its block or item is
  // kept. A "spans" value of another type falls through to "text".
  if (const Json* spans = member(object, "spans"); spans != nullptr && spans->is_array()) return parse_spans(*spans);
  if (const Json* text = member(object, "text"); text != nullptr && text->is_string()) {
    return std::vector{TextSpan::plain(text->get<std::string>())};
  }
  return std::nullopt;
}

// A channel that is not a number reads as 0; numbers are not limited to 0..1 here.
float channel_of(const Json& value) { return value.is_number() ? numeric::narrow(value.get<double>()) : 0.0f; }

// Gives each editor paragraph or item at least one span to hold its text, even when "spans" is
// missing or empty.
std::vector<TextSpan> editor_spans_or_empty(const Json* spans) {
  auto out = parse_spans_json(spans);
  if (out.empty()) out.push_back(TextSpan::plain(""));
  return out;
}

}  // namespace

// Marks that are off and values that are unset are left out, which parse_spans reads back as off
// and unset. An empty list does not come back empty: it returns as one span with empty text.
Json serialize_spans(const std::vector<TextSpan>& spans) {
  Json out = Json::array();
  for (const auto& span : spans) {
    const SpanStyle& style = span.style;
    // Starts from the unknown keys and assigns the known ones over them; the reverse order would
    // let an `extra` entry replace the current text or style.
    Json object = with_others(style.extra);
    object["text"] = span.text;
    if (style.bold) object["bold"] = true;
    if (style.italic) object["italic"] = true;
    if (style.underline) object["underline"] = true;
    if (style.strikethrough) object["strikethrough"] = true;
    if (style.error) object["error"] = true;
    if (style.color) object["color"] = color::write_hex(*style.color);
    if (style.bgColor) object["bgColor"] = color::write_hex(*style.bgColor);
    if (style.fontId) object["fontId"] = *style.fontId;
    // JSON has no NaN or infinity, so such a size is written as null, which parse_spans reads as
    // no size.
    if (style.fontSize) object["fontSize"] = std::isfinite(*style.fontSize) ? from_f32(*style.fontSize) : Json();
    out.push_back(std::move(object));
  }
  // An empty block keeps its place as one empty span.
  if (out.empty()) out.push_back(Json{{"text", ""}});
  return out;
}

Json serialize_list_items(const std::vector<ListItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) {
    Json object = with_others(item.extra);
    object["spans"] = serialize_spans(item.spans);
    // Level 0 is left out, and a missing level reads back as 0.
    if (item.indentLevel != 0) object["indentLevel"] = std::uint64_t{item.indentLevel};
    out.push_back(std::move(object));
  }
  return out;
}

// Each block becomes one object, in order. A list without items is written with an empty "items"
// array, and parse_blocks skips such a list when reading.
Json serialize_blocks(const std::vector<ContentBlock>& blocks) {
  Json out = Json::array();
  for (const auto& block : blocks) {
    Json object = with_others(block.extra);
    switch (block.kind) {
      case BlockKind::Paragraph:
        object["type"] = "paragraph";
        object["spans"] = serialize_spans(block.spans);
        break;
      case BlockKind::BulletList:
      case BlockKind::NumberedList:
        object["type"] = block.kind == BlockKind::BulletList ? "bulletList" : "numberedList";
        object["items"] = serialize_list_items(block.items);
        break;
    }
    out.push_back(std::move(object));
  }
  return out;
}

// Every element of the array yields a span, with empty text when it has no usable "text", so the
// number of spans matches the input.
std::vector<TextSpan> parse_spans(const Json& spans) {
  std::vector<TextSpan> out;
  if (!spans.is_array()) return out;
  out.reserve(spans.size());
  for (const auto& object : spans) {
    TextSpan span;
    if (const Json* text = member(object, "text"); text != nullptr && text->is_string()) {
      span.text = text->get<std::string>();
    }
    SpanStyle& style = span.style;
    style.bold = is_true(member(object, "bold"));
    style.italic = is_true(member(object, "italic"));
    style.underline = is_true(member(object, "underline"));
    style.strikethrough = is_true(member(object, "strikethrough"));
    style.error = is_true(member(object, "error"));
    // A colour value that is found but cannot be read still sets a colour, the default text
    // colour, through parse_color. With no value the style stays unset and the span follows its
    // box.
    if (const Json* c = member(object, "color")) style.color = parse_color(*c);
    if (const Json* c = member(object, "bgColor")) style.bgColor = parse_color(*c);
    if (const Json* id = member(object, "fontId"); id != nullptr && id->is_string()) style.fontId = id->get<std::string>();
    if (const Json* size = member(object, "fontSize"); size != nullptr && size->is_number()) {
      style.fontSize = numeric::narrow(size->get<double>());
    }
    style.extra = others(object, kSpanKeys);
    out.push_back(std::move(span));
  }
  return out;
}

std::vector<ListItem> parse_list_items(const Json& items) {
  std::vector<ListItem> out;
  if (!items.is_array()) return out;
  for (const auto& object : items) {
    auto spans = spans_of(object);
    // An item with neither spans nor text is dropped, so positions in the result may differ from
    // those in the JSON.
    if (!spans) continue;
    out.push_back(ListItem{std::move(*spans), indent_level(member(object, "indentLevel")), others(object, kItemKeys)});
  }
  return out;
}

std::vector<ContentBlock> parse_blocks(const Json& blocks) {
  std::vector<ContentBlock> out;
  if (!blocks.is_array()) return out;
  for (const auto& object : blocks) {
    if (!object.is_object()) continue;
    const Json* type = member(object, "type");
    // A missing or non-string type means a paragraph, while any other unknown name matches no
    // branch below and the block is skipped.
    const std::string name = type != nullptr && type->is_string() ? type->get<std::string>() : "paragraph";
    if (name == "paragraph") {
      auto spans = spans_of(object);
      if (!spans) continue;
      ContentBlock block = ContentBlock::paragraph_of(std::move(*spans));
      block.extra = others(object, kParagraphKeys);
      out.push_back(std::move(block));
    } else if (name == "bulletList" || name == "numberedList") {
      const Json* items = member(object, "items");
      if (items == nullptr) continue;
      auto parsed = parse_list_items(*items);
      // A list is kept only if at least one of its items could be read.
      if (parsed.empty()) continue;
      ContentBlock block =
          ContentBlock::list(name == "bulletList" ? BlockKind::BulletList : BlockKind::NumberedList, std::move(parsed));
      block.extra = others(object, kListKeys);
      out.push_back(std::move(block));
    }
  }
  return out;
}

// Takes a hexadecimal string or an array of three or more channels, and always returns a colour.
// [1, 0.5, 0] gets alpha 1, [1, "x", 0] reads green as 0, and anything else gives the default.
Rgba parse_color(const Json& value) {
  if (value.is_string()) {
    if (auto read = color::read_hex(value.get_ref<const std::string&>())) return *read;
  }
  if (value.is_array() && value.size() >= 3) {
    return Rgba{channel_of(value[0]), channel_of(value[1]), channel_of(value[2]),
                value.size() > 3 && value[3].is_number() ? numeric::narrow(value[3].get<double>()) : 1.0f};
  }
  return kDefaultTextColor;
}

// Stricter than parse_color: hexadecimal strings are not accepted, and [1, "x", 0] gives none
// instead of a colour with green 0. Only alpha may be missing or wrong, and then it is 1.
std::optional<Rgba> parse_color_json(const Json* value) {
  if (value == nullptr || !value->is_array() || value->size() < 3) return std::nullopt;
  const Json& v = *value;
  if (!v[0].is_number() || !v[1].is_number() || !v[2].is_number()) return std::nullopt;
  return Rgba{channel_of(v[0]), channel_of(v[1]), channel_of(v[2]),
              v.size() > 3 && v[3].is_number() ? numeric::narrow(v[3].get<double>()) : 1.0f};
}

// Reads the four on/off marks, the two colours and the size. A font id, the error mark and unknown
// keys are not taken over, so they stay at their defaults.
std::vector<TextSpan> parse_spans_json(const Json* spans) {
  std::vector<TextSpan> out;
  if (spans == nullptr || !spans->is_array()) return out;
  for (const auto& object : *spans) {
    TextSpan span;
    if (const Json* text = member(object, "text"); text != nullptr && text->is_string()) {
      span.text = text->get<std::string>();
    }
    const Json* style = member(object, "style");
    // The reference below needs an object that outlives the expression; one shared empty object
    // serves all spans without a usable style.
    static const Json kNoStyle = Json::object();
    const Json& s = style != nullptr && style->is_object() ? *style : kNoStyle;
    span.style.bold = is_true(member(s, "bold"));
    span.style.italic = is_true(member(s, "italic"));
    span.style.underline = is_true(member(s, "underline"));
    span.style.strikethrough = is_true(member(s, "strikethrough"));
    span.style.color = parse_color_json(member(s, "color"));
    span.style.bgColor = parse_color_json(member(s, "bgColor"));
    // A "fontSize" key in the style wins as soon as it exists, even if it is not a number:
    // {"style": {"fontSize": "big"}, "fontSize": 14} gives no size. The span's own key counts only
    // when the style has none.
    const Json* size = s.contains("fontSize") ? member(s, "fontSize") : member(object, "fontSize");
    if (size != nullptr && size->is_number()) span.style.fontSize = numeric::narrow(size->get<double>());
    out.push_back(std::move(span));
  }
  return out;
}

RichContent parse_editor_blocks(const Json* blocks) {
  RichContent out;
  if (blocks != nullptr && blocks->is_array()) {
    for (const auto& object : *blocks) {
      const Json* type = member(object, "type");
      const std::string name = type != nullptr && type->is_string() ? type->get<std::string>() : "paragraph";
      // Here every type but the two lists becomes a paragraph, where parse_blocks would skip an
      // unknown name, so no editor block is lost.
      if (name != "bulletList" && name != "numberedList") {
        out.blocks.push_back(ContentBlock::paragraph_of(editor_spans_or_empty(member(object, "spans"))));
        continue;
      }
      std::vector<ListItem> items;
      if (const Json* list = member(object, "items"); list != nullptr && list->is_array()) {
        // Editor items get indent level 0 and no extra keys, whatever the JSON holds.
        for (const auto& item : *list) items.push_back(ListItem{editor_spans_or_empty(member(item, "spans")), 0, {}});
      } else {
        // A list whose "items" is missing or not an array gets one empty item, so that it still
        // has a line.
        items.push_back(ListItem{{TextSpan::plain("")}, 0, {}});
      }
      out.blocks.push_back(
          ContentBlock::list(name == "bulletList" ? BlockKind::BulletList : BlockKind::NumberedList, std::move(items)));
    }
  }
  // Missing, invalid or empty input ends as one empty paragraph, so callers can count on a first
  // block.
  if (out.blocks.empty()) out.blocks.push_back(ContentBlock::paragraph(""));
  return out;
}

}  // namespace varkel_plugin_text::blocks_json
