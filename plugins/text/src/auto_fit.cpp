/*
 * Finds the largest font size at which a box's text fits its inner width and height, and with
 * narrow wrapping perhaps a smaller wrap width. Each trial rescales the styled ranges to one size,
 * measures words, wrapped lines and total height, and answers yes or no to a bisection.
 * fit_text_box only computes; apply_auto_fit writes the size and wrap width into a box. With
 * narrow wrapping on, those two stored values are read again by the next run, so a result can
 * depend on the one applied before it.
 */
#include <varkel_plugin_text/auto_fit.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "graphemes.hpp"

namespace varkel_plugin_text::system {

namespace {

// Without usable vertical metrics a line is taken as 1.3 cap heights tall.
constexpr float kFallbackRatio = 1.0f / 1.3f;
constexpr std::array<float, 4> kNarrowFactors{0.9f, 0.8f, 0.7f, 0.6f};
constexpr std::array<float, 5> kWidthCandidates{1.0f, 0.9f, 0.8f, 0.7f, 0.6f};

// Bisection over [minimum, 10 × maximum] after testing both ends; none when even the
// minimum fails.
std::optional<float> search_size(float minimum, float maximum, const std::function<bool(float)>& fits) {
  // One trial settles text far too small to fill the box. This and the bisection assume that
  // whatever fits at one size also fits at every smaller one.
  if (fits(10.0f * maximum)) return maximum;
  if (!fits(minimum)) return std::nullopt;
  float lo = minimum;
  float hi = 10.0f * maximum;
  // Stops once the bracket is under half a unit: from 10 to 1000, that takes 11 halvings (990 /
  // 2048 ≈ 0.48). The step limit ends the loop even if the difference is NaN.
  for (int step = 0; step < 20 && !(hi - lo < 0.5f); ++step) {
    const float mid = (lo + hi) * 0.5f;
    (fits(mid) ? lo : hi) = mid;
  }
  // lo is the last size known to fit and may lie above the allowed range: with lo at 300 and a
  // maximum of 100 the answer is 100.
  return std::clamp(lo, minimum, maximum);
}

// Counts the changes from white space to anything else, so a list marker standing before a space
// counts as a word too.
std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  graphemes::for_each_cluster(text, [&](std::size_t, std::string_view cluster) {
    const bool space = graphemes::is_white_space_cluster(cluster);
    if (!space && !in_word) ++words;
    in_word = !space;
  });
  return words;
}

bool any_line_starts_with_marker(std::string_view text) {
  for (std::size_t start = 0;;) {
    const std::size_t lf = text.find('\n', start);
    // The last line has no line feed, and npos as the length then takes the rest of the text.
    if (list_marker_len_at_line_start(text.substr(start, lf == std::string_view::npos ? lf : lf - start))) {
      return true;
    }
    if (lf == std::string_view::npos) return false;
    start = lf + 1;
  }
}

// The trials of one run share its inputs and one scratch span list, rewritten per trial.
class Fitter {
 public:
  Fitter(const TextBoxContent& box, const FontManager& fonts, std::vector<AutoFitTrial>* trials)
      : box_(box), fonts_(fonts), trials_(trials), spans_(box.content.styled_spans_with_ranges()) {
    const auto [bold, italic] = box.content.has_bold_italic();
    const FontMetrics metrics = fonts.get_metrics(box.fontId, bold, italic);
    const float ratio = metrics.cap_height / (metrics.ascent + metrics.descent);
    // Dividing a font size by this ratio gives the line's full height: with cap height 0.6 and
    // ascent plus descent 1.2 the ratio is 0.5, so size 20 stands 40 tall before the correction.
    ratio_ = metrics.ascent + metrics.descent > 0.0f && std::isfinite(ratio) ? ratio : kFallbackRatio;
    correction_ = fonts.get_size_correction(box.fontId, bold, italic);
    available_width_ = std::max(box.width - 2.0f * box.padding, 0.0f);
    // Unlike the width, this may go negative when padding and the reserved strip exceed the
    // height; every height test then fails and the search falls back to the minimum.
    available_height_ = box.height.value_or(0.0f) - 2.0f * box.padding - box.reservedBottom;
    // Sorting the two limits keeps the clamps valid when the box holds them the wrong way round.
    minimum_ = std::min(box.minFontSize, box.maxFontSize);
    maximum_ = std::max(box.minFontSize, box.maxFontSize);
  }

  AutoFit run() {
    std::string text = box_.content.to_plain_text();
    if (text.empty()) {
      // The line height formula solved for the size: 120 available, ratio 0.5 and correction 1
      // give 60, then limited to the allowed sizes.
      return {std::clamp(available_height_ * ratio_ / correction_, minimum_, maximum_), std::nullopt};
    }
    if (box_.singleLine && box_.singleLineFit) {
      // One byte replaces one byte, so the styled ranges still point at the same characters.
      std::replace(text.begin(), text.end(), '\n', ' ');
      const auto fits = [&](float size) { return record(size, available_width_, fits_single_line(text, size)); };
      return {search_size(minimum_, maximum_, fits).value_or(minimum_), std::nullopt};
    }
    const float full = available_width_;
    float size = search_at(text, full).value_or(minimum_);
    float chosen = full;
    if (box_.narrowWrap) {
      if (word_count(text) >= 3) {
        for (const float factor : kNarrowFactors) {
          const auto narrower = search_at(text, factor * full);
          // The gain must exceed the half unit the bisection leaves open. Starting from 40, a
          // result of 40.4 is ignored and 41 is taken, after which a narrower width needs more
          // than 41.5.
          if (narrower && *narrower > size + 0.5f) {
            size = *narrower;
            chosen = factor * full;
          }
        }
      }
      const float previous = box_.baseFontSize;
      // Keeps the larger size of the last run if the text still fits at it. Text with list markers
      // is left out, and the single trial uses the candidate width nearest to the last one.
      if (!any_line_starts_with_marker(text) && std::isfinite(previous) && previous > size) {
        const float trial_width = previous_width(full);
        if (record(previous, trial_width, fits_wrapped(text, previous, trial_width))) {
          size = previous;
          chosen = trial_width;
        }
      }
    }
    // No wrap width is reported when the full width was chosen.
    return {size, std::fabs(chosen - full) > 0.5f ? std::optional<float>(chosen) : std::nullopt};
  }

 private:
  bool record(float size, float width, bool fits) {
    if (trials_ != nullptr) trials_->push_back({size, width, fits});
    return fits;
  }

  std::optional<float> search_at(std::string_view text, float width) {
    const auto fits = [&](float size) { return record(size, width, fits_wrapped(text, size, width)); };
    return search_size(minimum_, maximum_, fits);
  }

  // The candidate width nearest to the one a previous run chose (the larger on a tie).
  float previous_width(float full) const {
    const auto& previous = box_.autoFitWrapWidth;
    if (!previous || !(*previous > 0.0f) || !std::isfinite(*previous)) return full;
    // With a full width of 200 and a previous 164, the wanted factor is 0.82, the nearest
    // candidate 0.8 and the result 160. The lower bound of 1 avoids dividing by a zero width.
    const float wanted = std::clamp(*previous / std::max(full, 1.0f), 0.6f, 1.0f);
    float best = kWidthCandidates.front();
    for (const float candidate : kWidthCandidates) {
      if (std::fabs(candidate - wanted) < std::fabs(best - wanted)) best = candidate;
    }
    return best * full;
  }

  // Must run before anything is measured at a new size, because width_of and the line heights read
  // styles_.
  void scale_spans(float size) {
    write_scaled_styled_spans(spans_, scratch_, size, box_.fontSize);
    styles_ = StyleLookup(scratch_);
  }

  // start is the offset of text within the whole projection; without it a piece of a line would be
  // measured with the styles of the text's beginning.
  float width_of(std::string_view text, std::size_t start, float size) const {
    return measure_styled_text_width(text, start, box_.fontId, styles_, size, fonts_, nullptr);
  }

  bool fits_single_line(std::string_view text, float size) {
    scale_spans(size);
    return width_of(text, 0, size) <= available_width_ + 0.5f &&
           available_height_ >= max_font_size_for_line(text, 0, styles_, size) / ratio_ * correction_;
  }

  // Every word fits (a list item's first word together with its marker), every wrapped
  // line fits, and the lines fit the height.
  bool fits_wrapped(std::string_view text, float size, float width) {
    scale_spans(size);
    const float limit = width + 0.5f;
    // Tested on the unwrapped text first, so a size at which some word is too wide is rejected
    // without wrapping.
    if (!words_fit(text, size, limit)) return false;
    const auto lines = wrap_styled_text(text, box_.fontId, styles_, width, size, fonts_, nullptr, box_.isEditing);
    float total = 0.0f;
    float previous_height = size;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const WrappedLine& line = lines[k];
      if (width_of(line.text, line.start, size) > limit) return false;
      // A blank line takes the height of the line before it, or the trial size when it comes
      // first.
      if (!graphemes::trim_white_space(line.text).empty()) {
        previous_height = max_font_size_for_line(line.text, line.start, styles_, size);
      }
      // Line spacing applies to all lines but the last, which counts its full glyph height. Three
      // lines of size 20 with line height 1.2, ratio 0.5 and correction 1 need 24 + 24 + 40 = 88.
      total += k + 1 < lines.size() ? previous_height * box_.lineHeight : previous_height / ratio_ * correction_;
    }
    return available_height_ >= total;
  }

  // Adds up cluster widths until white space ends the word, then compares the sum with the limit.
  // The last word has no white space after it and is tested after the walk.
  bool words_fit(std::string_view text, float size, float limit) const {
    float marker_width = 0.0f;
    std::size_t marker_end = 0;
    std::size_t line_start = 0;
    bool in_word = false;
    std::size_t word_start = 0;
    float word_width = 0.0f;
    bool fits = true;
    graphemes::for_each_cluster(text, [&](std::size_t p, std::string_view cluster) {
      if (!fits) return;
      if (p == line_start) {
        const auto marker = list_marker_len_at_line_start(text.substr(line_start));
        marker_width = marker ? width_of(text.substr(line_start, *marker), line_start, size) : 0.0f;
        marker_end = line_start + marker.value_or(0);
      }
      if (!graphemes::is_white_space_cluster(cluster)) {
        if (!in_word) word_start = p;
        in_word = true;
        word_width += width_of(cluster, p, size);
        return;
      }
      // The marker itself is not tested as a word: in "• ab" its space is at byte 3 and the marker
      // ends at 4. The first word after it carries the marker's width, which is then cleared for
      // the rest of the line.
      if (in_word && p > marker_end) {
        fits = marker_width + word_width <= limit;
        marker_width = 0.0f;
      }
      in_word = false;
      word_width = 0.0f;
      // A carriage return and line feed form one cluster, so the line feed may be its second byte:
      // a cluster at 5 with the line feed at 1 starts the next line at 7.
      if (const std::size_t lf = graphemes::line_feed_in(cluster); lf != std::string_view::npos) {
        line_start = p + lf + 1;
      }
    });
    if (!fits) return false;
    if (!in_word) return true;
    return word_width + (word_start >= marker_end ? marker_width : 0.0f) <= limit;
  }

  const TextBoxContent& box_;
  const FontManager& fonts_;
  std::vector<AutoFitTrial>* trials_;
  // The ranges at their original sizes; each trial scales from these, so that scaling does not add
  // up from trial to trial.
  std::vector<StyledRange> spans_;
  std::vector<StyledRange> scratch_;
  StyleLookup styles_;  // over scratch_
  float ratio_ = kFallbackRatio;
  float correction_ = 1.0f;
  float available_width_ = 0.0f;
  float available_height_ = 0.0f;
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;
};

}  // namespace

std::optional<AutoFit> fit_text_box(const TextBoxContent& box, const FontManager& fonts,
                                    std::vector<AutoFitTrial>* trials) {
  if (box.autoFit != text_box::AutoFitMode::ShrinkToFit || !box.height) return std::nullopt;
  return Fitter(box, fonts, trials).run();
}

// Writes the same result to the caller's copy and to the stored component, if the entity has one,
// so that the two agree.
void compute_auto_fit_font_size(TextBoxContent& box, varkel_core::entity::EntityId entity,
                                varkel_core::world::VoskWorld& world, const FontManager& fonts) {
  const auto fitted = fit_text_box(box, fonts);
  apply_auto_fit(box, fitted);
  if (TextBoxContent* stored = world.get_mut<TextBoxContent>(entity)) apply_auto_fit(*stored, fitted);
}

// Without a fit the base size stays as it is, but the wrap width is cleared so that an old one
// does not linger.
void apply_auto_fit(TextBoxContent& box, const std::optional<AutoFit>& fitted) {
  if (fitted) box.baseFontSize = fitted->base_font_size;
  box.autoFitWrapWidth = fitted ? fitted->wrap_width : std::nullopt;
}

}  // namespace varkel_plugin_text::system
