// The page parser's time per element on a text page of 5,000 glyph uses and 300 paths,
// against one document holding eight times that content (outlines shared), timed alternately:
//   pdf parse elements=<n> us=<t> scale_ratio=<per-element time at 8× / at 1×>
// A parser linear in its elements keeps the ratio near 1; medians of 11 alternating rounds of
// equal work on a warmed heap.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/testing/timing.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>

namespace {

constexpr int kOutlines = 80;
constexpr int kUses = 5'000;
constexpr int kPaths = 300;
constexpr int kRounds = 11;

// A glyph-like outline: an outer contour of quadratic curves with a hole.
std::string outline(int i) {
  const int w = 400 + i * 7, h = 700 + (i % 5) * 40;
  return fmt::format("M0 0Q{0} -40 {1} 0Q{2} {3} {1} {4}Q{0} {5} 0 {4}Q-30 {3} 0 0Z M100 100V{6}H{7}V100Z", w / 2, w,
                     w + 30, h / 2, h, h + 40, h - 100, w - 100);
}

// `copies` times the page's content: lines of glyph uses, then rules and framed boxes.
std::string page(int copies, int& elements) {
  std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                     R"(width="612" height="792" viewBox="0 0 612 792"><defs>)";
  for (int i = 0; i < kOutlines; ++i) text += fmt::format(R"(<path id="g{}" d="{}"/>)", i, outline(i));
  text += "</defs>";
  elements = 0;
  for (int c = 0; c < copies; ++c) {
    text += R"(<g fill="#222">)";
    for (int u = 0; u < kUses; ++u) {
      text += fmt::format(R"~(<use xlink:href="#g{}" transform="matrix(0.006 0 0 -0.006 {} {})"/>)~", (u * 31) % kOutlines,
                          40 + (u % 90) * 6, 60 + (u / 90) * 12);
    }
    text += "</g>";
    for (int p = 0; p < kPaths; ++p) {
      if (p % 2 == 0) {
        text += fmt::format(R"(<path fill="#333" d="M40 {0}H572V{1}H40Z"/>)", 40 + p, 40.5 + p);
      } else {
        text += fmt::format(R"(<path fill="#eef" stroke="#446" stroke-width="1.5" d="M{0} {1}h40v20h-40Z"/>)",
                            40 + (p % 12) * 44, 400 + (p / 12) * 14);
      }
    }
    elements += kUses + kPaths;
  }
  return text + "</svg>";
}

}  // namespace

int main() {
  // Held heap thresholds keep every run on the heap the first one warmed: otherwise each parse
  // of the large document maps fresh pages, and the kernel's zeroing of them, not the parser,
  // makes the ratio.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  int small_elements = 0;
  int large_elements = 0;
  const std::string small = page(1, small_elements);
  const std::string large = page(8, large_elements);
  const auto parse = [](const std::string& text) {
    if (!varkel_plugin_pdf::document::parse_svg_document(text)) std::fprintf(stderr, "the generated page was refused\n");
  };
  // Outlines enter the cache once, as on a later page of the same document; the heap grows once.
  parse(small);
  parse(large);
  std::vector<double> small_us;
  std::vector<double> large_us;
  // Rounds of equal work, alternating: the page eight times, then the document once.
  for (int round = 0; round < kRounds; ++round) {
    small_us.push_back(varkel_base::testing::time_us([&] {
                         for (int i = 0; i < 8; ++i) parse(small);
                       }) / 8);
    large_us.push_back(varkel_base::testing::time_us([&] { parse(large); }));
  }
  const double one = varkel_base::testing::median(small_us);
  const double eight = varkel_base::testing::median(large_us);
  std::printf("pdf parse elements=%d us=%.0f scale_ratio=%.2f\n", small_elements, one,
              (eight / large_elements) / (one / small_elements));
  return 0;
}
