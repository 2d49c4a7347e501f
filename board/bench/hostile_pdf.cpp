// board_bench_hostile_pdf: a PDF page whose one path fills 5,000 random self-crossing
// segments, read as a board's page fetch reads it (parse and tessellation), against the same
// page of 500 segments. Prints one line:
//   board hostile_pdf_path segments=5000 ms=<t> small_ms=<t> ratio=<r>
// each the median of alternating runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_plugin_pdf/document/parse.hpp>

namespace {

constexpr int kSegments = 5'000;
constexpr int kSmallSegments = 500;
constexpr int kRuns = 7;

std::string page(int segments) {
  std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="612" height="792" viewBox="0 0 612 792">)"
                     R"(<path fill="#d02020" d="M0 0)";
  unsigned seed = 1;
  for (int i = 0; i < segments; ++i) {
    seed = seed * 1'103'515'245U + 12'345U;
    const unsigned x = (seed >> 8) % 612;
    seed = seed * 1'103'515'245U + 12'345U;
    text += " L" + std::to_string(x) + " " + std::to_string((seed >> 8) % 792);
  }
  return text + R"(Z"/></svg>)";
}

double read_ms(const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  const auto document = varkel_plugin_pdf::document::parse_svg_document(text);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!document) {
    std::fprintf(stderr, "board_bench_hostile_pdf: %s\n",
                 varkel_plugin_pdf::document::message(document.error()).c_str());
    std::exit(1);
  }
  return ms;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const std::string large = page(kSegments);
  const std::string small = page(kSmallSegments);
  std::vector<double> large_ms, small_ms;
  for (int run = 0; run < kRuns; ++run) {
    large_ms.push_back(read_ms(large));
    small_ms.push_back(read_ms(small));
  }
  const double a = median(large_ms);
  const double b = median(small_ms);
  std::printf("board hostile_pdf_path segments=%d ms=%.2f small_ms=%.2f ratio=%.2f\n", kSegments, a, b, a / b);
  return 0;
}
