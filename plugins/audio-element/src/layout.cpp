/*
 * Computes the card's geometry and texts from plain numbers and strings, without touching the
 * world. The steps feed one another: chars_per_line turns a width into a line capacity, wrap_title
 * fills lines of that capacity, and the number of lines goes into card_layout, which yields the
 * height. chars_per_line can itself call card_layout with one line because the text width and
 * title size it reads do not depend on the line count.
 */
#include <varkel_plugin_audio_element/layout.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <utf8proc.h>

#include <varkel_plugin_image_element/card_text.hpp>
#include <varkel_plugin_text_element/text_layout.hpp>

namespace varkel_plugin_audio_element::layout {
namespace {

// Unicode's White_Space: the separators and the control characters that act as spaces.
bool white_space(char32_t c) {
  // These control characters have the category Cc, so the separator test below would miss them.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

void append_utf8(std::string& out, std::u32string_view scalars) {
  for (const char32_t c : scalars) {
    utf8proc_uint8_t bytes[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
}

// NaN-proof: a width that is no number lays out as nothing.
float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

std::size_t chars_per_line(float width) {
  const CardLayout layout = card_layout(width, 1);
  // Takes a character as 0.55 of the title size wide. For W = 300 that is 217.2 / 8.58, so 25
  // characters; both measures scale with W, so wider cards get 25 too. A zero, negative or
  // non-finite width ends as 1 / 1.
  const double per = std::floor(layout.text_width / std::fmax(0.55f * layout.title_size, 1.0f));
  return per >= 1.0 && std::isfinite(per) ? static_cast<std::size_t>(std::min(per, 1e6)) : 1;
}

CardLayout card_layout(float width, std::size_t title_lines) {
  const float w = finite_or_zero(width);
  CardLayout l;
  l.width = w;
  l.pad = 0.06f * w;
  l.radius = 0.058f * w;
  l.bar_half = 0.014f * w;
  l.gap_bar = 0.05f * w;
  l.text_left = l.pad + 2.0f * l.radius + 0.04f * w;
  l.title_size = 0.052f * w;
  l.text_width = std::fmax(w - l.pad - l.text_left, 1.0f);
  l.time_size = 0.038f * w;
  l.line_gap = 0.08f * l.title_size;
  l.title_block = static_cast<float>(title_lines) * 1.3f * l.title_size;
  l.column_height = l.line_gap + l.title_block + 1.25f * l.time_size;
  // The taller of button and text column sets the height. For W = 300 one title line makes a
  // column of 35.8 against the button's 34.8 and a height of 95.2; two lines make 115.5.
  l.height = l.pad + std::fmax(2.0f * l.radius, l.column_height) + l.gap_bar + 2.0f * l.bar_half + l.pad;
  l.content_height = std::fmax(l.height - 2.0f * l.pad - 2.0f * l.bar_half - l.gap_bar, 1.0f);
  l.button_centre = {l.pad + l.radius, l.pad + l.content_height / 2.0f};
  l.column_top = l.pad + (l.content_height - l.column_height) / 2.0f;
  l.bar_y = l.height - l.pad - l.bar_half;
  l.bar_len = std::fmax(w - 2.0f * l.pad, 1.0f);
  return l;
}

WrappedTitle wrap_title(std::string_view title, std::size_t per_line) {
  // With a capacity of zero the cutting loop would take empty pieces off a word and never shorten
  // it.
  const std::size_t n = std::max<std::size_t>(per_line, 1);
  const std::u32string scalars = varkel_plugin_text_element::text_layout::code_points(title);
  std::vector<std::u32string> lines;
  std::u32string line;
  // One line past the kept ones is enough to know the title was cut: a huge title costs no more.
  const auto full = [&] { return lines.size() > kMaxTitleLines; };
  const auto push = [&](std::u32string text) { lines.push_back(std::move(text)); };
  std::size_t at = 0;
  while (at < scalars.size() && !full()) {
    while (at < scalars.size() && white_space(scalars[at])) ++at;
    const std::size_t end = std::find_if(scalars.begin() + static_cast<std::ptrdiff_t>(at), scalars.end(), white_space) -
                            scalars.begin();
    std::u32string_view word(scalars.data() + at, end - at);
    at = end;
    if (word.empty()) break;
    // The line begun so far goes out first to keep the order, and the last piece stays in `word`
    // to be joined by what follows. With four per line, "ab cdefghijk" becomes "ab", "cdef",
    // "ghij", "k".
    while (word.size() > n && !full()) {
      if (!line.empty()) push(std::exchange(line, {}));
      push(std::u32string(word.substr(0, n)));
      word.remove_prefix(n);
    }
    // The 1 is the joining space: with seven per line, "abc" and "def" take 3 + 1 + 3 and still
    // fit.
    if (line.empty() || line.size() + 1 + word.size() <= n) {
      if (!line.empty()) line.push_back(U' ');
      line.append(word);
    } else {
      push(std::exchange(line, std::u32string(word)));
    }
  }
  // As a seventh line this remainder only marks the title as cut; once seven exist it can be
  // dropped.
  if (!line.empty() && !full()) push(std::move(line));
  if (lines.empty()) lines.emplace_back();
  const bool cut = lines.size() > kMaxTitleLines;
  if (cut) {
    lines.resize(kMaxTitleLines);
    lines.back().push_back(U'\u2026');
  }
  WrappedTitle wrapped;
  wrapped.lines = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped.text.push_back('\n');
    append_utf8(wrapped.text, lines[i]);
  }
  return wrapped;
}

float progress(float position, float duration) {
  // Written as a negation so that a NaN duration also gives 0.
  if (!(duration > 0.01f)) return 0.0f;
  const float fraction = position / duration;
  // std::clamp would let a NaN through, hence the test. 75 s of 200 s gives 0.375.
  return std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
}

std::string time_label(float position, float duration) {
  namespace card_text = varkel_plugin_image_element::card_text;
  return card_text::fmt_time(position) + " / " + card_text::fmt_time(duration);
}

}  // namespace varkel_plugin_audio_element::layout
