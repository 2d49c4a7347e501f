#include <varkel_plugin_text/text_box.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <numeric>
#include <span>

#include "numeric.hpp"

namespace varkel_plugin_text::text_box {
namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2 ";

// Null and the empty object both mean "no keys of other writers".
bool extras_equal(const Json& a, const Json& b) {
  const bool a_none = a.is_null() || (a.is_object() && a.empty());
  const bool b_none = b.is_null() || (b.is_object() && b.empty());
  if (a_none || b_none) return a_none == b_none;
  return varkel_base::json::strict_equal(a, b);
}

// "12. " without allocating.
struct NumberMarker {
  std::array<char, 24> buffer{};
  std::size_t size = 0;
  explicit NumberMarker(std::size_t number) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 2, number);
    char* end = result.ptr;
    *end++ = '.';
    *end++ = ' ';
    size = static_cast<std::size_t>(end - buffer.data());
  }
  [[nodiscard]] std::string_view view() const { return {buffer.data(), size}; }
};

// An item ends with a line feed when its last span with text does.
bool item_ends_with_line_feed(const ListItem& item) { return item_ends_newline(item.spans); }

// The projection's walk: `literal` for every marker and line feed, `span` for every span.
template <class Literal, class Span>
void walk(const RichContent& content, Literal&& literal, Span&& span) {
  bool first_block = true;
  for (const auto& block : content.blocks) {
    if (!first_block) literal(std::string_view("\n"));
    first_block = false;
    if (!block.is_list()) {
      for (const auto& s : block.spans) span(s);
      continue;
    }
    std::size_t number = 0;
    bool previous_ends_with_line_feed = false;
    for (const auto& item : block.items) {
      ++number;
      if (number > 1 && !previous_ends_with_line_feed) literal(std::string_view("\n"));
      if (block.kind == BlockKind::BulletList) {
        literal(kBullet);
      } else {
        literal(NumberMarker(number).view());
      }
      for (const auto& s : item.spans) span(s);
      previous_ends_with_line_feed = item_ends_with_line_feed(item);
    }
  }
}

template <class F>
void for_each_span(RichContent& content, F&& f) {
  for (auto& block : content.blocks) {
    for (auto& span : block.spans) f(span);
    for (auto& item : block.items) {
      for (auto& span : item.spans) f(span);
    }
  }
}

// A styled range that points at its style. An edit maps every range of the text; copying
// each style (font name, other writers' keys) on the way cost more than the edit itself.
struct RangeRef {
  std::size_t start = 0;
  std::size_t end = 0;
  const SpanStyle* style = nullptr;
};

std::vector<RangeRef> refs_of(const std::vector<StyledRange>& ranges) {
  std::vector<RangeRef> out;
  out.reserve(ranges.size());
  for (const auto& r : ranges) out.push_back({r.start, r.end, &r.style});
  return out;
}

// The projection's ranges of the spans with text, in order.
std::vector<RangeRef> range_refs(const RichContent& content) {
  std::vector<RangeRef> out;
  std::size_t offset = 0;
  walk(
      content, [&offset](std::string_view literal) { offset += literal.size(); },
      [&](const TextSpan& span) {
        if (span.text.empty()) return;
        out.push_back({offset, offset + span.text.size(), &span.style});
        offset += span.text.size();
      });
  return out;
}

// The spans of text[start, end) under the candidate ranges (indices into `ranges`, in
// input order).
std::vector<TextSpan> extract(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const RangeRef> ranges, std::span<const std::size_t> candidates) {
  std::vector<TextSpan> out;
  if (start >= end) return out;
  struct Clipped {
    std::size_t start;
    std::size_t end;
    std::size_t index;
  };
  std::vector<Clipped> clipped;
  clipped.reserve(candidates.size());
  for (const std::size_t i : candidates) {
    const auto& r = ranges[i];
    if (r.end <= start || r.start >= end) continue;
    const std::size_t s = std::max(r.start, start);
    const std::size_t e = std::min(r.end, end);
    if (s < e) clipped.push_back({s, e, i});
  }
  if (clipped.empty()) {
    out.push_back(TextSpan::plain(std::string(text.substr(start, end - start))));
    return out;
  }
  // Stable by start: equal starts keep the input order.
  std::ranges::sort(clipped, [](const Clipped& a, const Clipped& b) {
    return a.start != b.start ? a.start < b.start : a.index < b.index;
  });
  // Each range and each gap before it, and the rest.
  out.reserve(2 * clipped.size() + 1);
  auto push = [&out](std::string_view piece, const SpanStyle& style) {
    if (!out.empty() && out.back().style == style) {
      out.back().text.append(piece);
    } else {
      out.push_back(TextSpan::with_style(std::string(piece), style));
    }
  };
  static const SpanStyle kPlain{};
  std::size_t cursor = start;
  for (const auto& c : clipped) {
    if (cursor < c.start) push(text.substr(cursor, c.start - cursor), kPlain);
    push(text.substr(c.start, c.end - c.start), *ranges[c.index].style);
    cursor = c.end;
  }
  if (cursor < end) push(text.substr(cursor, end - cursor), kPlain);
  return out;
}

BlockKind list_kind(LineKind kind) {
  return kind == LineKind::Bullet ? BlockKind::BulletList : BlockKind::NumberedList;
}

// Colour channel as HTML writes it: scaled, to the nearest integer, clamped (NaN is 0).
unsigned html_channel(float channel) { return numeric::saturate<std::uint8_t>(std::round(channel * 255.0f)); }

std::string html_color(const Rgba& c) {
  return fmt::format("{:02X}{:02X}{:02X}", html_channel(c[0]), html_channel(c[1]), html_channel(c[2]));
}

// The shortest decimal that reads back as the same float, never with an exponent.
std::string shortest_fixed(float value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return {buffer.data(), result.ptr};
}

void escape_into(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// Every block's items as one list (a paragraph becomes an item at level 0).
std::vector<ListItem> drain_items(std::span<ContentBlock> blocks) {
  std::vector<ListItem> items;
  for (auto& block : blocks) {
    if (block.is_list()) {
      for (auto& item : block.items) items.push_back(std::move(item));
    } else {
      items.push_back(ListItem{std::move(block.spans), 0, {}});
    }
  }
  return items;
}

// One paragraph per item, spans kept.
void unlist_into(std::vector<ContentBlock>& out, ContentBlock& list) {
  for (auto& item : list.items) out.push_back(ContentBlock::paragraph_of(std::move(item.spans)));
}

void toggle_whole(RichContent& content, BlockKind kind) {
  const bool all_of_kind = !content.blocks.empty() && std::ranges::all_of(content.blocks, [kind](const auto& b) {
    return b.kind == kind;
  });
  if (all_of_kind) {
    std::vector<ContentBlock> out;
    for (auto& block : content.blocks) unlist_into(out, block);
    content.blocks = std::move(out);
    return;
  }
  auto items = drain_items(content.blocks);
  content.blocks.clear();
  if (!items.empty()) content.blocks.push_back(ContentBlock::list(kind, std::move(items)));
}

}  // namespace

bool SpanStyle::*flag_named(std::string_view name) {
  if (name == "bold") return &SpanStyle::bold;
  if (name == "italic") return &SpanStyle::italic;
  if (name == "underline") return &SpanStyle::underline;
  if (name == "strikethrough") return &SpanStyle::strikethrough;
  if (name == "error") return &SpanStyle::error;
  return nullptr;
}

std::string_view to_string(TextAlignment value) {
  switch (value) {
    case TextAlignment::Center: return "Center";
    case TextAlignment::Right: return "Right";
    default: return "Left";
  }
}
std::string_view to_string(VerticalAlign value) {
  switch (value) {
    case VerticalAlign::Center: return "Center";
    case VerticalAlign::Bottom: return "Bottom";
    default: return "Top";
  }
}
std::string_view to_string(AutoFitMode value) { return value == AutoFitMode::ShrinkToFit ? "ShrinkToFit" : "None"; }
std::string_view to_string(TextResizeMode value) {
  return value == TextResizeMode::FixedFont ? "FixedFont" : "ScaleFont";
}

bool operator==(const SpanStyle& a, const SpanStyle& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
         a.strikethrough == b.strikethrough && a.error == b.error && a.fontId == b.fontId &&
         a.fontSize == b.fontSize && a.color == b.color && a.bgColor == b.bgColor && extras_equal(a.extra, b.extra);
}

bool operator==(const ListItem& a, const ListItem& b) {
  return a.spans == b.spans && a.indentLevel == b.indentLevel && extras_equal(a.extra, b.extra);
}

bool operator==(const ContentBlock& a, const ContentBlock& b) {
  return a.kind == b.kind && a.spans == b.spans && a.items == b.items && extras_equal(a.extra, b.extra);
}

ContentBlock ContentBlock::paragraph(std::string text) { return paragraph_of({TextSpan::plain(std::move(text))}); }

ContentBlock ContentBlock::paragraph_of(std::vector<TextSpan> spans) {
  return ContentBlock{BlockKind::Paragraph, std::move(spans), {}, {}};
}

ContentBlock ContentBlock::list(BlockKind kind, std::vector<ListItem> items) {
  return ContentBlock{kind, {}, std::move(items), {}};
}

LineType detect_line_type(std::string_view line) {
  if (line.starts_with(kBullet)) return {LineKind::Bullet, kBullet.size()};
  // The text before the first ". " is all digits exactly when the leading digits end there.
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && line.substr(digits).starts_with(". ")) return {LineKind::Numbered, digits + 2};
  return {};
}

std::vector<TextSpan> extract_spans_for_range(std::string_view text, std::size_t start, std::size_t end,
                                              const std::vector<StyledRange>& ranges) {
  std::vector<std::size_t> all(ranges.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return extract(text, start, end, refs_of(ranges), all);
}

RichContent RichContent::from_plain(std::string_view text) {
  RichContent out;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      out.blocks.push_back(ContentBlock::paragraph(std::string(text.substr(start))));
      return out;
    }
    out.blocks.push_back(ContentBlock::paragraph(std::string(text.substr(start, feed - start))));
    start = feed + 1;
  }
}

namespace {

// The blocks of the lines of text[from, to), each re-derived from its text and styled by
// the ranges: `from` starts a line and `to` ends one (a line feed or the end of the text).
std::vector<ContentBlock> derive_lines(std::string_view text, std::size_t from, std::size_t to,
                                       std::span<const RangeRef> ranges) {
  std::vector<ContentBlock> out;
  // Ranges by start (stable), handed out line by line; `active` holds those that reach
  // into the current line, so each line looks only at the ranges that touch it.
  std::vector<std::size_t> order(ranges.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, {}, [&ranges](std::size_t i) { return ranges[i].start; });
  std::size_t next = 0;
  std::vector<std::size_t> active;
  std::vector<std::size_t> candidates;

  std::size_t line_start = from;
  while (true) {
    const std::size_t line_end = std::min(text.find('\n', line_start), to);

    std::erase_if(active, [&](std::size_t i) { return ranges[i].end <= line_start; });
    for (; next < order.size() && ranges[order[next]].start < line_end; ++next) {
      const auto& r = ranges[order[next]];
      if (r.end > line_start && r.start < r.end) active.push_back(order[next]);
    }
    candidates.assign(active.begin(), active.end());
    std::ranges::sort(candidates);

    const LineType type = detect_line_type(text.substr(line_start, line_end - line_start));
    auto spans = extract(text, line_start + type.marker_len, line_end, ranges, candidates);
    if (type.kind == LineKind::Paragraph) {
      out.push_back(ContentBlock::paragraph_of(std::move(spans)));
    } else {
      const BlockKind kind = list_kind(type.kind);
      if (out.empty() || out.back().kind != kind) out.push_back(ContentBlock::list(kind, {}));
      out.back().items.push_back(ListItem{std::move(spans), 0, {}});
    }
    if (line_end >= to) return out;
    line_start = line_end + 1;
  }
}

RichContent build_from_text(std::string_view text, std::span<const RangeRef> ranges) {
  return RichContent{derive_lines(text, 0, text.size(), ranges)};
}

bool no_extra(const Json& extra) { return extra.is_null() || (extra.is_object() && extra.empty()); }

// Two lists that may stand as one: of one kind, with no other writer's keys that differ, and
// the first not ending in a line feed (which would take the line feed between them).
bool joinable(const ContentBlock& first, const ContentBlock& second) {
  return first.is_list() && first.kind == second.kind && !first.items.empty() &&
         !item_ends_with_line_feed(first.items.back()) &&
         (no_extra(first.extra) || no_extra(second.extra) || extras_equal(first.extra, second.extra));
}

// Appends the block, joined to the last one where the two may stand as one list.
void push_joined(std::vector<ContentBlock>& out, ContentBlock block) {
  if (out.empty() || !joinable(out.back(), block)) {
    out.push_back(std::move(block));
    return;
  }
  ContentBlock& last = out.back();
  if (no_extra(last.extra)) last.extra = std::move(block.extra);
  for (auto& item : block.items) last.items.push_back(std::move(item));
}

// The content after an edit that replaced old [s, old_end) and left `new_text`, re-deriving
// only the lines the edit touched: every other paragraph and item is copied as it stood,
// with its indent, its list and other writers' keys. The first touched line keeps its own
// indent and keys when it stays of its kind, and lines the edit added to its list take its
// indent. `ranges` are the styled ranges mapped onto the new text.
RichContent splice_edit(const RichContent& old, std::size_t s, std::size_t removed, std::size_t inserted,
                        std::string_view new_text, std::span<const RangeRef> ranges) {
  const std::vector<TextExtent> units = old.text_extents();
  if (units.empty()) return build_from_text(new_text, ranges);
  const auto line_start = [&units](std::size_t i) { return units[i].start - units[i].marker; };
  // The first and last touched paragraph or item; an item ending in a line feed is taken
  // with its neighbour, so that the lines re-derived start and end at the line feeds that
  // separate blocks and items.
  const std::size_t old_end = s + removed;
  std::size_t u0 = 0;
  while (u0 + 1 < units.size() && line_start(u0 + 1) <= s) ++u0;
  std::size_t u1 = u0;
  while (u1 + 1 < units.size() && line_start(u1 + 1) <= old_end) ++u1;
  while (u0 > 0 && line_start(u0) == units[u0 - 1].end) --u0;
  while (u1 + 1 < units.size() && units[u1].end == line_start(u1 + 1)) ++u1;
  const std::size_t from = line_start(u0);
  const std::size_t to = units[u1].end + inserted - removed;
  // Line feeds of lists without items lie between units: an edit reaching into them is
  // re-derived whole.
  if (units[u1].end < old_end || (to < new_text.size() && new_text[to] != '\n')) {
    return build_from_text(new_text, ranges);
  }
  std::vector<RangeRef> touching;
  for (const RangeRef& r : ranges) {
    if (r.end > from && r.start < to) touching.push_back(r);
  }
  std::vector<ContentBlock> derived = derive_lines(new_text, from, to, touching);

  const TextExtent& first = units[u0];
  const TextExtent& last = units[u1];
  const ContentBlock& first_block = old.blocks[first.block];
  const ContentBlock& last_block = old.blocks[last.block];
  // The first line stays what it was: its block's keys, and an item's indent and keys.
  if (derived.front().kind == first_block.kind) {
    derived.front().extra = first_block.extra;
    if (first.item) {
      const ListItem& was = first_block.items[*first.item];
      derived.front().items.front().indentLevel = was.indentLevel;
      derived.front().items.front().extra = was.extra;
      for (auto& block : derived) {
        if (block.kind != first_block.kind) continue;
        for (auto& item : block.items) {
          if (&item != &derived.front().items.front()) item.indentLevel = was.indentLevel;
        }
      }
    }
  }

  RichContent out;
  out.blocks.reserve(old.blocks.size() + derived.size() + 1);
  out.blocks.insert(out.blocks.end(), old.blocks.begin(),
                    old.blocks.begin() + static_cast<std::ptrdiff_t>(first.block));
  // The items of a touched list before and after the touched ones stay one list with it
  // where the lines between them still are items of its kind.
  const auto part = [](const ContentBlock& list, std::size_t begin, std::size_t end) {
    const auto at = [&list](std::size_t i) { return list.items.begin() + static_cast<std::ptrdiff_t>(i); };
    return ContentBlock{list.kind, {}, {at(begin), at(end)}, list.extra};
  };
  if (first.item && *first.item > 0) out.blocks.push_back(part(first_block, 0, *first.item));
  for (auto& block : derived) push_joined(out.blocks, std::move(block));
  if (last.item && *last.item + 1 < last_block.items.size()) {
    push_joined(out.blocks, part(last_block, *last.item + 1, last_block.items.size()));
  }
  const auto rest = old.blocks.begin() + static_cast<std::ptrdiff_t>(last.block + 1);
  if (rest != old.blocks.end()) {
    push_joined(out.blocks, *rest);
    out.blocks.insert(out.blocks.end(), rest + 1, old.blocks.end());
  }
  return out;
}

}  // namespace

RichContent RichContent::from_text_with_spans(std::string_view text, const std::vector<StyledRange>& ranges) {
  return build_from_text(text, refs_of(ranges));
}

void RichContent::add_rich_paragraph(std::vector<TextSpan> spans) {
  blocks.push_back(ContentBlock::paragraph_of(std::move(spans)));
}

bool item_ends_newline(const std::vector<TextSpan>& spans) {
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    if (!it->text.empty()) return it->text.back() == '\n';
  }
  return false;
}

std::string RichContent::to_plain_text() const {
  std::string out;
  walk(*this, [&out](std::string_view literal) { out += literal; }, [&out](const TextSpan& span) { out += span.text; });
  return out;
}

std::vector<StyledRange> RichContent::styled_spans_with_ranges() const {
  const auto refs = range_refs(*this);
  std::vector<StyledRange> out;
  out.reserve(refs.size());
  for (const auto& r : refs) out.push_back({r.start, r.end, *r.style});
  return out;
}

SpanStyle RichContent::get_style_at_position(std::size_t pos) const {
  const auto ranges = styled_spans_with_ranges();
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    if (it->start <= pos && pos <= it->end) return it->style;
  }
  return ranges.empty() ? SpanStyle{} : ranges.front().style;
}

std::pair<bool, bool> RichContent::has_bold_italic() const {
  bool bold = false;
  bool italic = false;
  auto look = [&](const std::vector<TextSpan>& spans) {
    for (const auto& span : spans) {
      bold = bold || span.style.bold;
      italic = italic || span.style.italic;
      if (bold && italic) return true;
    }
    return false;
  };
  for (const auto& block : blocks) {
    if (look(block.spans)) return {true, true};
    for (const auto& item : block.items) {
      if (look(item.spans)) return {true, true};
    }
  }
  return {bold, italic};
}

std::vector<TextExtent> RichContent::text_extents() const {
  std::vector<TextExtent> out;
  std::size_t offset = 0;
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const ContentBlock& block = blocks[n];
    if (n > 0) offset += 1;
    if (!block.is_list()) {
      const std::size_t start = offset;
      for (const auto& span : block.spans) offset += span.text.size();
      out.push_back({n, std::nullopt, 0, start, offset});
      continue;
    }
    bool previous_ends_with_line_feed = false;
    for (std::size_t i = 0; i < block.items.size(); ++i) {
      if (i > 0 && !previous_ends_with_line_feed) offset += 1;
      const std::size_t marker =
          block.kind == BlockKind::BulletList ? kBullet.size() : NumberMarker(i + 1).view().size();
      offset += marker;
      const std::size_t start = offset;
      for (const auto& span : block.items[i].spans) offset += span.text.size();
      out.push_back({n, i, marker, start, offset});
      previous_ends_with_line_feed = item_ends_with_line_feed(block.items[i]);
    }
  }
  return out;
}

std::pair<std::size_t, std::size_t> RichContent::find_blocks_for_range(std::size_t lo, std::size_t hi) const {
  std::optional<std::size_t> first;
  std::size_t last = 0;
  const auto extents = text_extents();
  for (std::size_t i = 0; i < extents.size();) {
    // A block covers its items' markers, texts and the line feeds between them.
    const std::size_t n = extents[i].block;
    const std::size_t begin = extents[i].start - extents[i].marker;
    std::size_t end = extents[i].end;
    for (; i < extents.size() && extents[i].block == n; ++i) end = extents[i].end;
    if (end > lo && begin < hi) {
      if (!first) first = n;
      last = n;
    }
  }
  return first ? std::pair{*first, last} : std::pair<std::size_t, std::size_t>{0, 0};
}

std::string TextSpan::to_html() const {
  std::string text;
  escape_into(text, this->text);
  if (style.strikethrough) text = "<s>" + text + "</s>";
  if (style.underline) text = "<u>" + text + "</u>";
  if (style.italic) text = "<i>" + text + "</i>";
  if (style.bold) text = "<b>" + text + "</b>";
  if (style.color || style.bgColor) {
    std::vector<std::string> parts;
    if (style.color) parts.push_back("color:#" + html_color(*style.color));
    if (style.bgColor) parts.push_back("background-color:#" + html_color(*style.bgColor));
    if (style.fontSize) parts.push_back("font-size:" + shortest_fixed(*style.fontSize) + "px");
    return fmt::format("<span style=\"{}\">{}</span>", fmt::join(parts, ";"), text);
  }
  if (style.fontSize) return fmt::format("<span style=\"font-size:{}px\">{}</span>", shortest_fixed(*style.fontSize), text);
  return text;
}

std::string RichContent::to_html() const {
  constexpr std::string_view kParagraph = R"(<p style="margin:0;padding:0;line-height:inherit;min-height:0">)";
  constexpr std::string_view kBulletOpen = R"(<ul style="margin:0;padding:0;line-height:inherit">)";
  constexpr std::string_view kNumberedOpen = R"(<ol style="margin:0;padding:0;line-height:inherit">)";
  constexpr std::string_view kItem = R"(<li style="margin:0;padding:0;line-height:inherit">)";
  std::string out;
  for (const auto& block : blocks) {
    if (!block.is_list()) {
      out += kParagraph;
      for (const auto& span : block.spans) out += span.to_html();
      out += "</p>";
      continue;
    }
    const bool bullet = block.kind == BlockKind::BulletList;
    out += bullet ? kBulletOpen : kNumberedOpen;
    for (const auto& item : block.items) {
      out += kItem;
      for (const auto& span : item.spans) out += span.to_html();
      out += "</li>";
    }
    out += bullet ? "</ul>" : "</ol>";
  }
  return out;
}

RichContent RichContent::apply_edit(std::size_t start, std::size_t removed, std::size_t inserted,
                                    std::string_view new_text) const {
  const std::size_t s = start;
  const std::size_t old_end = s + removed;
  const std::size_t new_end = s + inserted;
  const auto ranges = range_refs(*this);
  const auto anchor = std::ranges::find_if(ranges, [s](const RangeRef& r) {
    return r.end == s || (r.start < s && r.end > s);
  });
  // Offsets behind the removed text shift by inserted - removed.
  const auto shifted = [&](std::size_t offset) { return offset - removed + inserted; };
  std::vector<RangeRef> mapped;
  mapped.reserve(ranges.size());
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    const bool is_anchor = it == anchor && inserted > 0;
    const std::size_t g = it->start;
    const std::size_t h = it->end;
    if (h <= s) {
      mapped.push_back({g, is_anchor ? h + inserted : h, it->style});
    } else if (g >= old_end) {
      mapped.push_back({shifted(g), shifted(h), it->style});
    } else if (g >= s) {
      if (h > old_end) mapped.push_back({new_end, shifted(h), it->style});
    } else if (h > old_end) {
      mapped.push_back({g, shifted(h), it->style});
    } else {
      mapped.push_back({g, is_anchor ? new_end : s, it->style});
    }
  }
  return splice_edit(*this, s, removed, inserted, new_text, mapped);
}

void RichContent::apply_style_to_range(std::size_t start, std::size_t end,
                                       const std::function<SpanStyle(SpanStyle)>& change) {
  if (start >= end) return;
  const std::string text = to_plain_text();
  std::vector<StyledRange> out;
  for (const auto& r : styled_spans_with_ranges()) {
    if (r.end <= start || r.start >= end) {
      out.push_back(r);
      continue;
    }
    if (r.start < start) out.push_back({r.start, start, r.style});
    out.push_back({std::max(r.start, start), std::min(r.end, end), change(r.style)});
    if (r.end > end) out.push_back({end, r.end, r.style});
  }
  // The text stays as it is: only the spans of the paragraphs and items in the range change,
  // and the blocks keep their lists, indents and keys.
  const auto refs = refs_of(out);
  std::size_t first = 0;
  std::vector<std::size_t> candidates;
  for (const TextExtent& unit : text_extents()) {
    if (unit.end <= start || unit.start >= end) continue;
    while (first < refs.size() && refs[first].end <= unit.start) ++first;
    candidates.clear();
    for (std::size_t i = first; i < refs.size() && refs[i].start < unit.end; ++i) candidates.push_back(i);
    ContentBlock& block = blocks[unit.block];
    (unit.item ? block.items[*unit.item].spans : block.spans) = extract(text, unit.start, unit.end, refs, candidates);
  }
}

void RichContent::set_color_in_range(std::size_t start, std::size_t end, std::optional<Rgba> color) {
  apply_style_to_range(start, end, [&color](SpanStyle style) {
    style.color = color;
    return style;
  });
}

void RichContent::set_bg_color_in_range(std::size_t start, std::size_t end, std::optional<Rgba> color) {
  apply_style_to_range(start, end, [&color](SpanStyle style) {
    style.bgColor = color;
    return style;
  });
}

void RichContent::toggle_style_all(std::string_view name) {
  bool SpanStyle::*flag = flag_named(name);
  if (flag == nullptr) return;
  bool all = true;
  for_each_span(*this, [&](TextSpan& span) { all = all && span.style.*flag; });
  for_each_span(*this, [&](TextSpan& span) { span.style.*flag = !all; });
}

void RichContent::toggle_bullet_list() { toggle_whole(*this, BlockKind::BulletList); }

void RichContent::toggle_numbered_list() { toggle_whole(*this, BlockKind::NumberedList); }

void RichContent::toggle_list_for_blocks(std::size_t first, std::size_t last, bool bullet) {
  if (last < first || first >= blocks.size()) return;
  last = std::min(last, blocks.size() - 1);
  const BlockKind kind = bullet ? BlockKind::BulletList : BlockKind::NumberedList;
  const std::span<ContentBlock> chosen(blocks.begin() + static_cast<std::ptrdiff_t>(first), last - first + 1);
  std::vector<ContentBlock> out;
  out.reserve(blocks.size());
  for (std::size_t i = 0; i < first; ++i) out.push_back(std::move(blocks[i]));
  if (std::ranges::all_of(chosen, [kind](const ContentBlock& b) { return b.kind == kind; })) {
    for (auto& block : chosen) unlist_into(out, block);
  } else {
    out.push_back(ContentBlock::list(kind, drain_items(chosen)));
  }
  for (std::size_t i = last + 1; i < blocks.size(); ++i) out.push_back(std::move(blocks[i]));
  blocks = std::move(out);
}

}  // namespace varkel_plugin_text::text_box
