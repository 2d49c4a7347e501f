// One character typed in the middle of a rich text of paragraphs of 100 styled characters,
// at 10,000 and at 100,000 characters. Prints
//   text rich_edit chars=10000 edit_us=<t> scale_ratio=<t at 100,000 / t at 10,000>
// An edit that grows linearly with the text keeps the ratio near 10.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

#include <varkel_plugin_text/text_box.hpp>

namespace {

using namespace varkel_plugin_text::text_box;

constexpr std::size_t kParagraphChars = 100;

// Four spans a paragraph, each styled differently from its neighbours.
RichContent styled_text(std::size_t chars) {
  SpanStyle bold;
  bold.bold = true;
  SpanStyle coloured;
  coloured.italic = true;
  coloured.color = Rgba{0.8f, 0.1f, 0.1f, 1.0f};
  SpanStyle sized;
  sized.fontSize = 24.0f;
  sized.underline = true;
  RichContent content;
  for (std::size_t i = 0; i < chars / kParagraphChars; ++i) {
    content.add_rich_paragraph({{std::string(20, 'a'), {}},
                                {std::string(30, 'b'), bold},
                                {std::string(25, 'c'), coloured},
                                {std::string(25, 'd'), sized}});
  }
  return content;
}

double median_edit_us(std::size_t chars, int runs) {
  const RichContent content = styled_text(chars);
  // Inside the bold span of the middle paragraph; paragraphs are joined by line feeds.
  const std::size_t at = (chars / kParagraphChars / 2) * (kParagraphChars + 1) + 35;
  std::string typed = content.to_plain_text();
  typed.insert(at, "x");
  std::vector<double> times;
  std::size_t sink = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const RichContent edited = content.apply_edit(at, 0, 1, typed);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    sink += edited.blocks.size();
  }
  if (sink != static_cast<std::size_t>(runs) * (chars / kParagraphChars)) std::fprintf(stderr, "unexpected blocks\n");
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // A running client's heap stays mapped. This small process would hand each edit's freed
  // result back to the system, and the next edit would pay page faults on fresh memory:
  // that measures the system's paging, not the edit, and it grows with the text.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  median_edit_us(10'000, 5);
  const double small = median_edit_us(10'000, 101);
  const double large = median_edit_us(100'000, 51);
  std::printf("text rich_edit chars=10000 edit_us=%.1f scale_ratio=%.2f\n", small, large / small);
  return 0;
}
