// One character typed in the middle of a rich text of paragraphs of 100 styled characters,
// at 10,000 and at 100,000 characters. Prints
//   text rich_edit chars=10000 edit_us=<t> scale_ratio=<t at 100,000 / t at 10,000>
// An edit that grows linearly with the text keeps the ratio near 10. And one character typed
// into the middle item of a list of 100 such items at indents 0 to 2, against the same text as
// paragraphs (goal r <= 1.2: an edit in a list re-derives no more than one in paragraphs):
//   text type_in_list chars=10000 type_us=<t> plain_us=<t> ratio=<type_us/plain_us>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

#include <varkel_plugin_text/text_box.hpp>

#include "styled_text.hpp"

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

// The content's middle paragraph or item with a character typed inside its bold span.
double median_type_us(const RichContent& content, int runs) {
  const auto extents = content.text_extents();
  const std::size_t at = extents[extents.size() / 2].start + 35;
  std::string typed = content.to_plain_text();
  typed.insert(at, "x");
  return varkel_plugin_text::bench::median_us(runs, [&] { return content.apply_edit(at, 0, 1, typed).blocks.size(); });
}

void type_in_list() {
  const RichContent plain = varkel_plugin_text::bench::styled_text();
  std::vector<ListItem> items;
  for (const auto& paragraph : plain.blocks) {
    items.push_back({paragraph.spans, static_cast<std::uint8_t>(items.size() % 3), {}});
  }
  RichContent list;
  list.blocks.push_back(ContentBlock::list(BlockKind::BulletList, std::move(items)));
  median_type_us(list, 5);
  // Alternating rounds, so that both see the same machine.
  std::vector<double> in_list, in_paragraphs;
  for (int round = 0; round < 5; ++round) {
    in_list.push_back(median_type_us(list, 41));
    in_paragraphs.push_back(median_type_us(plain, 41));
  }
  std::sort(in_list.begin(), in_list.end());
  std::sort(in_paragraphs.begin(), in_paragraphs.end());
  const double type_us = in_list[in_list.size() / 2];
  const double plain_us = in_paragraphs[in_paragraphs.size() / 2];
  std::printf("text type_in_list chars=%zu type_us=%.1f plain_us=%.1f ratio=%.2f\n", varkel_plugin_text::bench::kChars,
              type_us, plain_us, type_us / plain_us);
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
  type_in_list();
  return 0;
}
