#pragma once
// The rich text the text benchmarks measure: paragraphs of 100 characters of words (or of
// another length), four spans each (plain, bold, italic, size 24, over a fifth, three tenths,
// a quarter and the rest of the paragraph), and the median of repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::bench {

inline constexpr std::size_t kChars = 10'000;
inline constexpr std::size_t kParagraphChars = 100;

// Words of three to eight letters.
inline std::string paragraph_text(std::size_t seed, std::size_t length) {
  std::string text;
  for (std::size_t word = seed; text.size() < length; ++word) {
    if (!text.empty()) text.push_back(' ');
    text.append(3 + word % 6, static_cast<char>('a' + word % 26));
  }
  text.resize(length);
  if (text.back() == ' ') text.back() = 'x';
  return text;
}

inline text_box::RichContent styled_text(std::size_t chars = kChars, std::size_t paragraph_chars = kParagraphChars) {
  text_box::SpanStyle bold;
  bold.bold = true;
  text_box::SpanStyle italic;
  italic.italic = true;
  text_box::SpanStyle sized;
  sized.fontSize = 24.0f;
  text_box::RichContent content;
  const std::size_t bold_at = paragraph_chars / 5;
  const std::size_t italic_at = bold_at + paragraph_chars * 3 / 10;
  const std::size_t sized_at = italic_at + paragraph_chars / 4;
  for (std::size_t i = 0; i < chars / paragraph_chars; ++i) {
    const std::string p = paragraph_text(i, paragraph_chars);
    content.add_rich_paragraph({{p.substr(0, bold_at), {}},
                                {p.substr(bold_at, italic_at - bold_at), bold},
                                {p.substr(italic_at, sized_at - italic_at), italic},
                                {p.substr(sized_at), sized}});
  }
  return content;
}

inline double median_us(int runs, const std::function<std::size_t()>& work) {
  std::vector<double> times;
  std::size_t sink = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    sink += work();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  if (sink == 0) std::fprintf(stderr, "nothing measured\n");
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace varkel_plugin_text::bench
