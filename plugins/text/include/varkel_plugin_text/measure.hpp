#pragma once
// Widths of styled text from the signed-distance atlases, line breaking, and the
// underline, strikethrough and error marks of a run. Text is walked by extended grapheme
// clusters; positions are byte offsets into the plain-text projection the spans describe.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_text/emoji.hpp>
#include <varkel_plugin_text/text_box.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::system {

using text_box::Rgba;
using text_box::SpanStyle;
using text_box::StyledRange;
using varkel_plugin_text_element::font_manager::FontManager;
using varkel_plugin_text_element::font_manager::FontMetrics;

struct WrappedLine {
  std::string text;        // trailing whitespace included, the line feed excluded
  std::size_t start = 0;   // of the line's first character
  std::size_t end = 0;
  friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

inline constexpr std::uint32_t kPatternSolid = 0;
inline constexpr std::uint32_t kPatternWavy = 3;

struct DecorationLine {
  std::uint32_t pattern = kPatternSolid;
  float start_x = 0.0f;
  float start_y = 0.0f;
  float end_x = 0.0f;
  float end_y = 0.0f;
  Rgba color{};
  float thickness = 0.0f;
  friend bool operator==(const DecorationLine&, const DecorationLine&) = default;
};

// The spans of a text indexed for style lookups, built once for each layout: a lookup is a
// binary search over disjoint runs rather than a scan of every span for every character. The
// spans may overlap and come in any order; the spans themselves must outlive the lookup.
class StyleLookup {
 public:
  StyleLookup() = default;  // no spans
  explicit StyleLookup(std::span<const StyledRange> spans);

  // The first span, in list order, whose range holds the position; none when no span does.
  [[nodiscard]] const StyledRange* find_style_at_position(std::size_t position) const;

 private:
  struct Run {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t span = 0;  // index of the winning span
  };
  std::span<const StyledRange> spans_;
  std::vector<Run> runs_;  // disjoint, in position order, gaps where no span holds a position
};

[[nodiscard]] float measure_grapheme(std::string_view grapheme, std::string_view font_id, bool bold, bool italic,
                                     float font_size, const FontManager& fonts, const emoji::EmojiGlyphMap* emoji);

// The text's first byte lies at `start` of the text the spans describe.
[[nodiscard]] float measure_styled_text_width(std::string_view text, std::size_t start,
                                              std::string_view default_font_id, const StyleLookup& styles,
                                              float default_font_size, const FontManager& fonts,
                                              const emoji::EmojiGlyphMap* emoji);

// Never below the default.
[[nodiscard]] float max_font_size_for_line(std::string_view text, std::size_t start, const StyleLookup& styles,
                                           float default_font_size);

// Replaces out with the source spans, explicit sizes scaled by font_size / base_font_size.
void write_scaled_styled_spans(std::span<const StyledRange> source, std::vector<StyledRange>& out, float font_size,
                               float base_font_size);

// "• " or one to three digits, ". ".
[[nodiscard]] std::optional<std::size_t> list_marker_len_at_line_start(std::string_view text);

// Never empty.
[[nodiscard]] std::vector<WrappedLine> wrap_styled_text(std::string_view text, std::string_view default_font_id,
                                                        const StyleLookup& styles, float max_width,
                                                        float default_font_size, const FontManager& fonts,
                                                        const emoji::EmojiGlyphMap* emoji,
                                                        bool keep_leading_whitespace);

// Appends the marks of a run drawn from x0 to x1; none when x0 >= x1.
void add_decorations(std::vector<DecorationLine>& out, const SpanStyle& style, const FontMetrics& metrics,
                     const Rgba& default_color, float x0, float x1, float baseline_y, float font_size,
                     float line_scale);

}  // namespace varkel_plugin_text::system
