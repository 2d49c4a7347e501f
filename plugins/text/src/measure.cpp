/*
 * Measures styled text and breaks it into lines. StyleLookup flattens spans that may overlap into
 * sorted runs; the width functions ask it for the style at each cluster's byte position, and
 * wrapping adds those widths up against a limit. Positions count bytes of the whole text, so a
 * caller that measures a piece also passes where the piece starts. Decoration lines are worked out
 * separately, from a font's metrics and the ends of a stretch of text.
 */
#include <varkel_plugin_text/measure.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

#include "graphemes.hpp"

namespace varkel_plugin_text::system {

namespace {

using graphemes::for_each_cluster;

// The font id is a view into a span's style or the default id, so a StyleAt must not outlive
// either.
struct StyleAt {
  std::string_view font_id;
  float font_size = 0.0f;
  bool bold = false;
  bool italic = false;
};

StyleAt style_at(std::size_t position, const StyleLookup& styles, std::string_view default_font_id,
                 float default_font_size) {
  const StyledRange* span = styles.find_style_at_position(position);
  // Outside every span the defaults hold, with bold and italic off; a span that sets no size still
  // takes the default one.
  if (span == nullptr) return {default_font_id, default_font_size, false, false};
  return {span->style.effective_font_id(default_font_id), span->style.fontSize.value_or(default_font_size),
          span->style.bold, span->style.italic};
}

float measure_at(std::string_view cluster, std::size_t position, const StyleLookup& styles,
                 std::string_view default_font_id, float default_font_size, const FontManager& fonts,
                 const emoji::EmojiGlyphMap* emoji) {
  const StyleAt s = style_at(position, styles, default_font_id, default_font_size);
  return measure_grapheme(cluster, s.font_id, s.bold, s.italic, s.font_size, fonts, emoji);
}

}  // namespace

// The spans are viewed, not copied, and the runs hold indexes into them, so the list must outlive
// the lookup. With span 0 at [2,5) and span 1 at [0,8) the cuts are 0, 2, 5, 8 and the runs become
// [0,2) for span 1, [2,5) for span 0 and [5,8) for span 1 again.
StyleLookup::StyleLookup(std::span<const StyledRange> spans) : spans_(spans) {
  // Cut the positions at every start and end; each piece between two cuts is held by the same
  // spans throughout, and the one of them first in the list wins it.
  std::vector<std::size_t> by_start;
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // An empty or reversed range holds no position and must leave no cuts.
    if (!(spans[i].start < spans[i].end)) continue;
    by_start.push_back(i);
    cuts.push_back(spans[i].start);
    cuts.push_back(spans[i].end);
  }
  std::ranges::sort(by_start, {}, [&](std::size_t i) { return spans[i].start; });
  std::ranges::sort(cuts);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // The spans begun so far, least index on top; one that has ended leaves once it reaches the top.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> begun;
  std::size_t next = 0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const std::size_t from = cuts[k];
    while (next < by_start.size() && spans[by_start[next]].start <= from) begun.push(by_start[next++]);
    while (!begun.empty() && spans[begun.top()].end <= from) begun.pop();
    // A gap between spans gets no run, so a lookup there finds nothing.
    if (begun.empty()) continue;
    const std::size_t winner = begun.top();
    // A span that loses still leaves its cuts; pieces on both sides with the same winner are
    // joined again.
    if (!runs_.empty() && runs_.back().span == winner && runs_.back().end == from) {
      runs_.back().end = cuts[k + 1];
    } else {
      runs_.push_back({from, cuts[k + 1], winner});
    }
  }
}

// Finds the last run that starts at or before the position, then checks its exclusive end, since
// runs may have gaps between them.
const StyledRange* StyleLookup::find_style_at_position(std::size_t position) const {
  const auto after = std::ranges::upper_bound(runs_, position, {}, &Run::start);
  if (after == runs_.begin()) return nullptr;
  const Run& run = *std::prev(after);
  return position < run.end ? &spans_[run.span] : nullptr;
}

// A cluster with an emoji icon is as wide as the font size. Otherwise the advances are summed in
// the atlas's units and scaled once: size 14 with cap height 0.7 and no correction gives a scale
// of 20, so an advance of 0.5 at aspect 1 measures 10.
float measure_grapheme(std::string_view grapheme, std::string_view font_id, bool bold, bool italic, float font_size,
                       const FontManager& fonts, const emoji::EmojiGlyphMap* emoji) {
  if (emoji != nullptr && emoji->get_icon_name(grapheme)) return font_size;
  // The cap height as get_metrics reads it, without choosing the face twice.
  const auto* atlas = fonts.get_sdf(font_id, fonts.get_best_loaded_variant(font_id, bold, italic));
  const float cap_height = atlas != nullptr ? atlas->meta.cap_height : FontMetrics{}.cap_height;
  const float scale = font_size / cap_height * fonts.get_size_correction(font_id, bold, italic);
  float sum = 0.0f;
  if (atlas == nullptr) {
    // With no face loaded each character counts as half a unit, so the text still has a width to
    // wrap by.
    graphemes::for_each_char(grapheme, [&](char32_t) { sum += 0.5f; });
    return scale * sum;
  }
  const float k = atlas->meta.aspect;
  std::optional<char32_t> previous;
  graphemes::for_each_char(grapheme, [&](char32_t c) {
    // Kerning applies inside one cluster only; the callers here measure cluster by cluster, so
    // pairs across clusters add none.
    if (previous) sum += atlas->get_kern(*previous, c) * k;
    if (c == U' ' || c == 0xA0) {
      // The no-break space is measured as a plain space. A character the atlas lacks adds no width
      // at all.
      sum += atlas->meta.space_advance * k;
    } else if (const auto* info = atlas->get_char(c)) {
      sum += info->advance_x * k;
    }
    previous = c;
  });
  return scale * sum;
}

float measure_styled_text_width(std::string_view text, std::size_t start, std::string_view default_font_id,
                                const StyleLookup& styles, float default_font_size, const FontManager& fonts,
                                const emoji::EmojiGlyphMap* emoji) {
  float width = 0.0f;
  for_each_cluster(text, [&](std::size_t o, std::string_view cluster) {
    width += measure_at(cluster, start + o, styles, default_font_id, default_font_size, fonts, emoji);
  });
  return width;
}

float max_font_size_for_line(std::string_view text, std::size_t start, const StyleLookup& styles,
                             float default_font_size) {
  // The default size is the floor: spans of 10 and 12 on a default of 16 give 16. A NaN size is
  // passed over.
  float largest = default_font_size;
  for_each_cluster(text, [&](std::size_t o, std::string_view) {
    const StyledRange* span = styles.find_style_at_position(start + o);
    if (span != nullptr && span->style.fontSize && !std::isnan(*span->style.fontSize)) {
      largest = std::max(largest, *span->style.fontSize);
    }
  });
  return largest;
}

void write_scaled_styled_spans(std::span<const StyledRange> source, std::vector<StyledRange>& out, float font_size,
                               float base_font_size) {
  // Without a positive, finite base there is no ratio, and the sizes are copied as they are. From
  // base 16 to size 24 the factor is 1.5, so a span of 20 becomes 30; a span without a size keeps
  // none.
  const float factor = (base_font_size > 0.0f && std::isfinite(base_font_size)) ? font_size / base_font_size : 1.0f;
  out.clear();
  out.reserve(source.size());
  for (const StyledRange& span : source) {
    StyledRange& copy = out.emplace_back(span);
    if (copy.style.fontSize) *copy.style.fontSize *= factor;
  }
}

// Gives the marker's length in bytes with its space: the bullet takes three bytes in UTF-8, hence
// 4, and "12. " gives 4 as well. With more than three digits the fourth stands where the dot must
// be, so "1234. " is no marker.
std::optional<std::size_t> list_marker_len_at_line_start(std::string_view text) {
  if (text.starts_with("\u2022 ")) return 4;
  std::size_t digits = 0;
  while (digits < 3 && digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits + 1 >= text.size() || text[digits] != '.') return std::nullopt;
  if (text[digits + 1] != ' ') return std::nullopt;
  return digits + 2;
}

// Greedy wrapping in one pass over the clusters. Each line carries its text and its byte range in
// the input; white space at a break stays at the end of the line before it.
std::vector<WrappedLine> wrap_styled_text(std::string_view text, std::string_view default_font_id,
                                          const StyleLookup& styles, float max_width,
                                          float default_font_size, const FontManager& fonts,
                                          const emoji::EmojiGlyphMap* emoji, bool keep_leading_whitespace) {
  if (graphemes::trim_white_space(text).empty()) return {WrappedLine{}};
  // Half a unit of slack keeps a line that fits exactly from wrapping through rounding in the sum:
  // at a width of 100 it breaks above 100.5.
  const float limit = max_width + 0.5f;
  std::vector<WrappedLine> lines;
  std::string line;
  float width = 0.0f;
  std::size_t line_start = 0;
  std::size_t break_point = 0;  // bytes of `line` up to the last whitespace that may break; 0 for none
  std::size_t break_position = 0;

  for_each_cluster(text, [&](std::size_t p, std::string_view cluster) {
    const std::size_t n = cluster.size();
    // The line feed belongs to neither line: one at byte 5 ends its line at 5 and starts the next
    // at 6. Bytes of the cluster before it stay on the ended line.
    if (const std::size_t lf = graphemes::line_feed_in(cluster); lf != std::string_view::npos) {
      line.append(cluster.substr(0, lf));
      lines.push_back({std::move(line), line_start, p + lf});
      line.clear();
      line_start = p + lf + 1;
      width = 0.0f;
      break_point = 0;
      break_position = line_start;
      return;
    }
    const float w = measure_at(cluster, p, styles, default_font_id, default_font_size, fonts, emoji);
    line.append(cluster);
    width += w;
    if (graphemes::is_white_space_cluster(cluster)) {
      // The space of a marker never breaks: a marker stays with its first word.
      const auto marker = list_marker_len_at_line_start(text.substr(line_start));
      // In "1. abc" the marker is 3 bytes long and its space ends at byte 3, so no break is
      // recorded there.
      if (!(marker && line_start + *marker >= p + n)) {
        break_point = line.size();
        break_position = p + n;
      }
      // White space returns before the width test, so it may hang past the limit without causing a
      // break.
      return;
    }
    // A cluster wider than the limit stays when it is alone on its line; breaking before it would
    // only yield an empty line.
    if (!(width > limit && line.size() > n)) return;
    // No white space to break at: the word itself is cut before the cluster that overflowed.
    if (break_point == 0) {
      line.resize(line.size() - n);
      lines.push_back({std::move(line), line_start, p});
      line.assign(cluster);
      line_start = p;
      width = w;
      break_position = p;
      return;
    }
    // The remainder includes the cluster just added: if "d" overflows in "ab cd", the line keeps
    // "ab " and "cd" moves down.
    std::string rest = line.substr(break_point);
    line.resize(break_point);
    lines.push_back({std::move(line), line_start, break_position});
    line_start = break_position;
    if (!keep_leading_whitespace) {
      std::size_t stripped = 0;
      while (stripped < rest.size()) {
        const auto d = graphemes::decode_at(rest, stripped);
        if (!graphemes::is_white_space(d.c)) break;
        stripped += d.len;
      }
      rest.erase(0, stripped);
      line_start += stripped;
    }
    line = std::move(rest);
    // The running width covered the whole old line. The part carried over is measured anew from
    // its own start position, so its clusters keep their styles.
    width = measure_styled_text_width(line, line_start, default_font_id, styles, default_font_size, fonts, emoji);
    break_point = 0;
  });

  // Text that ends in a line feed gets a last, empty line: "ab\n" gives [0,2) and [3,3).
  if (!(line.empty() && !lines.empty() && line_start > text.size())) {
    lines.push_back({std::move(line), line_start, text.size()});
  }
  return lines;
}

void add_decorations(std::vector<DecorationLine>& out, const SpanStyle& style, const FontMetrics& metrics,
                     const Rgba& default_color, float x0, float x1, float baseline_y, float font_size,
                     float line_scale) {
  // Written so that a NaN end draws nothing, just as an empty stretch does.
  if (!(x0 < x1)) return;
  const float s = font_size;
  const float c = line_scale;
  const float minimum = s < 20.0f ? 0.75f : 1.0f;
  // Strokes grow heavier with size, between fixed ends: 1.35 up to size 14, 1.915 at 31, and 2.48
  // from 48 on.
  const float weight = 1.35f + 1.13f * std::clamp((s - 14.0f) / 34.0f, 0.0f, 1.0f);
  const Rgba color = style.color.value_or(default_color);
  // A NaN thickness stays NaN rather than becoming the minimum.
  const auto at_least = [&](float thickness) { return thickness < minimum ? minimum : thickness; };
  const auto mark = [&](std::uint32_t pattern, float y, const Rgba& rgba, float thickness) {
    out.push_back({pattern, x0, y, x1, y, rgba, thickness});
  };
  if (style.underline) {
    const float y = baseline_y + std::max(0.2f * metrics.descent * c, 1.0f) + std::max(0.015f * s, 0.5f);
    // A face that states no thickness gets 5.5% of the font size, 1.1 at size 20, before the
    // weight is applied.
    const float base = metrics.underline_thickness > 0.0f ? metrics.underline_thickness * c : 0.055f * s;
    mark(kPatternSolid, y, color, at_least(base * weight));
  }
  if (style.strikethrough) {
    const float y = baseline_y - 0.44f * metrics.ascent * c + 0.58f * metrics.descent * c - std::max(0.016f * s, 0.6f);
    const float base = metrics.strikeout_thickness > 0.0f ? metrics.strikeout_thickness * c : 0.055f * s;
    mark(kPatternSolid, y, color, at_least(base * weight));
  }
  // The error mark ignores the span's colour and the weight, and has its own minimum thickness of
  // 1.
  if (style.error) mark(kPatternWavy, baseline_y + 2.0f, Rgba{1.0f, 0.0f, 0.0f, 1.0f}, std::max(0.055f * s, 1.0f));
}

}  // namespace varkel_plugin_text::system
