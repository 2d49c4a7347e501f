#pragma once
// Rich text as JSON, in its two forms.
//
// The stored form is the "blocks" array of text records:
//   block {"type": "paragraph", "spans": [...]} | {"type": "bulletList" | "numberedList", "items": [...]}
//   item  {"spans": [...], "indentLevel": 1..8}
//   span  {"text": "...", "bold" | "italic" | "underline" | "strikethrough" | "error": true,
//          "color" | "bgColor": "#RRGGBB", "fontId": "...", "fontSize": n}
// Keys of other writers on blocks, items and spans are kept and written back. An empty
// paragraph or item is written with one empty span, as the shared document holds it, and
// an empty "spans" array reads as an empty block.
//
// The editor form is what the host-side rich-text editor sends: style keys inside "style",
// colours as arrays only, no font id, error flag, indent or fallbacks, never empty.
//
// No reader fails: what it cannot use it skips or defaults.
#include <optional>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::blocks_json {

using text_box::ContentBlock;
using text_box::ListItem;
using text_box::Rgba;
using text_box::RichContent;
using text_box::TextSpan;
using varkel_base::json::Json;

// The default text colour, given for any value the stored form cannot read as a colour.
inline constexpr Rgba kDefaultTextColor{0.1f, 0.1f, 0.1f, 1.0f};

// Each returns a JSON array.
[[nodiscard]] Json serialize_blocks(const std::vector<ContentBlock>& blocks);
[[nodiscard]] Json serialize_list_items(const std::vector<ListItem>& items);
[[nodiscard]] Json serialize_spans(const std::vector<TextSpan>& spans);

// Each takes a JSON array; another value gives nothing.
[[nodiscard]] std::vector<ContentBlock> parse_blocks(const Json& blocks);
[[nodiscard]] std::vector<ListItem> parse_list_items(const Json& items);
[[nodiscard]] std::vector<TextSpan> parse_spans(const Json& spans);
// Hexadecimal text, else an array of at least three channels; anything else the default
// text colour.
[[nodiscard]] Rgba parse_color(const Json& value);

// Editor form.
[[nodiscard]] std::vector<TextSpan> parse_spans_json(const Json* spans);
[[nodiscard]] std::optional<Rgba> parse_color_json(const Json* value);
[[nodiscard]] RichContent parse_editor_blocks(const Json* blocks);

}  // namespace varkel_plugin_text::blocks_json
