// Wrapping a 10,000-character styled text (paragraphs of 100 characters of words, four
// spans each) at width 300 with the generated roboto atlas, and the auto-fit of the same
// text in a box of that width with narrowWrap. Prints
//   text wrap chars=10000 wrap_us=<t> autofit_us=<t> autofit_ratio=<autofit_us / wrap_us>
// A bounded search (at most 111 trials of about three passes each) keeps the ratio at or
// below 350.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_text/auto_fit.hpp>
#include <varkel_plugin_text/measure.hpp>

#include "../tests/generated_fonts.hpp"

namespace {

using namespace varkel_plugin_text;

constexpr std::size_t kChars = 10'000;
constexpr std::size_t kParagraphChars = 100;
constexpr float kWidth = 300.0f;

// 100 characters of words of three to eight letters.
std::string paragraph_text(std::size_t seed) {
  std::string text;
  for (std::size_t word = seed; text.size() < kParagraphChars; ++word) {
    if (!text.empty()) text.push_back(' ');
    text.append(3 + word % 6, static_cast<char>('a' + word % 26));
  }
  text.resize(kParagraphChars);
  if (text.back() == ' ') text.back() = 'x';
  return text;
}

text_box::RichContent styled_text() {
  text_box::SpanStyle bold;
  bold.bold = true;
  text_box::SpanStyle italic;
  italic.italic = true;
  text_box::SpanStyle sized;
  sized.fontSize = 24.0f;
  text_box::RichContent content;
  for (std::size_t i = 0; i < kChars / kParagraphChars; ++i) {
    const std::string p = paragraph_text(i);
    content.add_rich_paragraph({{p.substr(0, 20), {}}, {p.substr(20, 30), bold}, {p.substr(50, 25), italic},
                                {p.substr(75), sized}});
  }
  return content;
}

double median_us(int runs, const std::function<std::size_t()>& work) {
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

}  // namespace

int main() {
  const auto fonts = testing::generated_roboto(varkel_base::testing::build_path("asset-root"));
  if (!fonts) {
    std::fprintf(stderr, "the generated asset root lacks the roboto faces\n");
    return 1;
  }
  const text_box::RichContent content = styled_text();
  const std::string text = content.to_plain_text();
  const std::vector<text_box::StyledRange> spans = content.styled_spans_with_ranges();

  components::TextBoxContent box = components::TextBoxContent(kWidth).with_font("roboto");
  box.content = content;
  box.padding = 0.0f;
  box.height = 20'000.0f;
  box.autoFit = text_box::AutoFitMode::ShrinkToFit;
  box.narrowWrap = true;

  const double wrap_us = median_us(21, [&] {
    return system::wrap_styled_text(text, "roboto", spans, kWidth, 16.0f, *fonts, nullptr, false).size();
  });
  const double autofit_us = median_us(5, [&] {
    return system::fit_text_box(box, *fonts) ? std::size_t{1} : std::size_t{0};
  });
  std::printf("text wrap chars=%zu wrap_us=%.1f autofit_us=%.1f autofit_ratio=%.1f\n", kChars, wrap_us,
              autofit_us, autofit_us / wrap_us);
  return 0;
}
