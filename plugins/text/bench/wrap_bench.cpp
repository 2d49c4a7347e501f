// Wrapping a 10,000-character styled text (paragraphs of 100 characters of words, four
// spans each) at width 300 with the generated roboto atlas, and the auto-fit of the same
// text in a box of that width with narrowWrap. Prints
//   text wrap chars=10000 wrap_us=<t> autofit_us=<t> autofit_ratio=<autofit_us / wrap_us>
// A bounded search (at most 111 trials of about three passes each) keeps the ratio at or
// below 350.
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/testing/paths.hpp>
#include <varkel_plugin_text/auto_fit.hpp>
#include <varkel_plugin_text/measure.hpp>

#include "../tests/generated_fonts.hpp"
#include "styled_text.hpp"

namespace {

using namespace varkel_plugin_text;
using bench::kChars;
using bench::median_us;
using bench::styled_text;

constexpr float kWidth = 300.0f;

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
    const system::StyleLookup styles(spans);
    return system::wrap_styled_text(text, "roboto", styles, kWidth, 16.0f, *fonts, nullptr, false).size();
  });
  const double autofit_us = median_us(5, [&] {
    return system::fit_text_box(box, *fonts) ? std::size_t{1} : std::size_t{0};
  });
  std::printf("text wrap chars=%zu wrap_us=%.1f autofit_us=%.1f autofit_ratio=%.1f\n", kChars, wrap_us,
              autofit_us, autofit_us / wrap_us);
  return 0;
}
