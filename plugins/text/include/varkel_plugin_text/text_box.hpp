#pragma once
// Rich text as a value: blocks (paragraphs, bullet and numbered lists) of styled spans.
//
// Every position is a byte offset into the UTF-8 plain-text projection (to_plain_text):
// list markers ("• " is 4 bytes, "N. " its digits plus 2) and the line feeds between blocks
// count. Edits arrive as plain-text edits; styles ride across them as byte ranges of the
// projection, and the block structure of the lines an edit touches is re-derived from the
// edited text line by line: the other paragraphs and items keep their indent levels, lists
// and the keys other writers left on them. A rebuild from text alone (from_text_with_spans)
// has no indent levels and no such keys. Span keys of other writers live in the style and
// survive rebuilds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_plugin_text::text_box {

using varkel_base::json::Json;

// Red, green, blue, alpha in 0..1.
using Rgba = std::array<float, 4>;

// Box-level settings of the text box component; each stored as one byte, the first member
// the default.
enum class TextAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };
enum class VerticalAlign : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };
enum class AutoFitMode : std::uint8_t { None = 0, ShrinkToFit = 1 };
enum class TextResizeMode : std::uint8_t { ScaleFont = 0, FixedFont = 1 };

// The member names.
[[nodiscard]] std::string_view to_string(TextAlignment value);
[[nodiscard]] std::string_view to_string(VerticalAlign value);
[[nodiscard]] std::string_view to_string(AutoFitMode value);
[[nodiscard]] std::string_view to_string(TextResizeMode value);

struct SpanStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool error = false;
  std::optional<std::string> fontId;
  std::optional<float> fontSize;
  std::optional<Rgba> color;
  std::optional<Rgba> bgColor;
  // Span keys this client does not know, kept for the writer that put them there; null
  // when there are none.
  Json extra;

  [[nodiscard]] std::string_view effective_font_id(std::string_view fallback) const {
    return fontId ? std::string_view(*fontId) : fallback;
  }
  // Field by field; floats compare as floats (a NaN size equals nothing), other keys strictly.
  friend bool operator==(const SpanStyle& a, const SpanStyle& b);
};

// The style's on/off mark of that name ("bold", "italic", "underline", "strikethrough",
// "error"); none for any other name.
[[nodiscard]] bool SpanStyle::*flag_named(std::string_view name);

struct TextSpan {
  std::string text;
  SpanStyle style;

  [[nodiscard]] static TextSpan plain(std::string text) { return {std::move(text), {}}; }
  [[nodiscard]] static TextSpan with_style(std::string text, SpanStyle style) {
    return {std::move(text), std::move(style)};
  }
  [[nodiscard]] std::string to_html() const;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct ListItem {
  std::vector<TextSpan> spans;
  std::uint8_t indentLevel = 0;
  Json extra;  // item keys of other writers; null when none
  friend bool operator==(const ListItem& a, const ListItem& b);
};

enum class BlockKind : std::uint8_t { Paragraph = 0, BulletList = 1, NumberedList = 2 };

// A paragraph uses `spans`, a list `items`; the other stays empty.
struct ContentBlock {
  BlockKind kind = BlockKind::Paragraph;
  std::vector<TextSpan> spans;
  std::vector<ListItem> items;
  Json extra;  // block keys of other writers; null when none

  [[nodiscard]] static ContentBlock paragraph(std::string text);
  [[nodiscard]] static ContentBlock paragraph_of(std::vector<TextSpan> spans);
  [[nodiscard]] static ContentBlock list(BlockKind kind, std::vector<ListItem> items);
  [[nodiscard]] bool is_list() const { return kind != BlockKind::Paragraph; }
  friend bool operator==(const ContentBlock& a, const ContentBlock& b);
};

// Bytes [start, end) of the projection carry the style; start < end.
struct StyledRange {
  std::size_t start = 0;
  std::size_t end = 0;
  SpanStyle style;
  friend bool operator==(const StyledRange&, const StyledRange&) = default;
};

enum class LineKind : std::uint8_t { Paragraph, Bullet, Numbered };
struct LineType {
  LineKind kind = LineKind::Paragraph;
  std::size_t marker_len = 0;
  friend bool operator==(const LineType&, const LineType&) = default;
};

// "• " opens a bullet line; ASCII digits then ". " a numbered one (the number is not kept).
[[nodiscard]] LineType detect_line_type(std::string_view line);

// The spans of text[start, end) under the ranges (clipped, stably ordered by start, gaps
// unstyled, equal neighbours merged); none when start >= end.
[[nodiscard]] std::vector<TextSpan> extract_spans_for_range(std::string_view text, std::size_t start, std::size_t end,
                                                            const std::vector<StyledRange>& ranges);

// The last span with text ends with a line feed; false when every span is empty. Such an
// item is followed by the next one without a separating line feed.
[[nodiscard]] bool item_ends_newline(const std::vector<TextSpan>& spans);

// Where the own text of one paragraph or list item lies in the projection: [start, end),
// start just after the item's marker.
struct TextExtent {
  std::size_t block = 0;
  std::optional<std::size_t> item;  // none for a paragraph
  std::size_t marker = 0;           // the marker's byte length; 0 for a paragraph
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

struct RichContent {
  std::vector<ContentBlock> blocks;

  // One unstyled paragraph per line; the empty text is one paragraph of one empty span.
  [[nodiscard]] static RichContent from_plain(std::string_view text);
  // The blocks re-derived from the text line by line, styled by the ranges; the empty text
  // is one paragraph without spans.
  [[nodiscard]] static RichContent from_text_with_spans(std::string_view text, const std::vector<StyledRange>& ranges);

  void add_rich_paragraph(std::vector<TextSpan> spans);

  [[nodiscard]] std::string to_plain_text() const;
  [[nodiscard]] std::vector<StyledRange> styled_spans_with_ranges() const;
  // The style of the last range holding pos (end included); else the first range's; else
  // the default.
  [[nodiscard]] SpanStyle get_style_at_position(std::size_t pos) const;
  // (any bold, any italic).
  [[nodiscard]] std::pair<bool, bool> has_bold_italic() const;
  // One extent per paragraph and per list item, in document order; a list without items
  // has none.
  [[nodiscard]] std::vector<TextExtent> text_extents() const;
  // First and last block overlapping [lo, hi) of the projection, markers and line feeds
  // counted as the projection counts them; (0, 0) when none.
  [[nodiscard]] std::pair<std::size_t, std::size_t> find_blocks_for_range(std::size_t lo, std::size_t hi) const;
  [[nodiscard]] std::string to_html() const;

  // The content after replacing `removed` bytes at `start` by `inserted` bytes; `new_text`
  // is the whole projection after the edit. Inserted text takes the style of the range
  // that ends at or holds the start. Only the touched lines are re-derived: the first keeps
  // its indent and keys while it stays of its kind, lines added to its list take its
  // indent, and lists of one kind that come to stand together join.
  [[nodiscard]] RichContent apply_edit(std::size_t start, std::size_t removed, std::size_t inserted,
                                       std::string_view new_text) const;

  void apply_style_to_range(std::size_t start, std::size_t end, const std::function<SpanStyle(SpanStyle)>& change);
  // Present sets the colour, absent clears it.
  void set_color_in_range(std::size_t start, std::size_t end, std::optional<Rgba> color);
  void set_bg_color_in_range(std::size_t start, std::size_t end, std::optional<Rgba> color);
  // "bold", "italic", "underline", "strikethrough" or "error": cleared everywhere when every
  // span has it, else set everywhere. Other names change nothing.
  void toggle_style_all(std::string_view name);
  void toggle_bullet_list();
  void toggle_numbered_list();
  void toggle_list_for_blocks(std::size_t first, std::size_t last, bool bullet);

  friend bool operator==(const RichContent&, const RichContent&) = default;
};

}  // namespace varkel_plugin_text::text_box
