#pragma once
// The font size and wrap width at which a fixed-height box's text fits it: a bisection of
// trial sizes, each laying the text out with its spans scaled to the trial size.
#include <optional>
#include <vector>

#include <varkel_core/world.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/measure.hpp>

namespace varkel_plugin_text::system {

using components::TextBoxContent;

struct AutoFit {
  float base_font_size = 0.0f;
  std::optional<float> wrap_width;  // when narrower than the box by more than 0.5
  friend bool operator==(const AutoFit&, const AutoFit&) = default;
};

// One test of a trial size: the wrap width is the available width for the single-line test.
struct AutoFitTrial {
  float font_size = 0.0f;
  float wrap_width = 0.0f;
  bool fits = false;
  friend bool operator==(const AutoFitTrial&, const AutoFitTrial&) = default;
};

// None when the box does not fit its text (not shrink-to-fit, or no fixed height). When
// given, `trials` receives every test in the order it ran. A minimum above the maximum
// swaps the two.
[[nodiscard]] std::optional<AutoFit> fit_text_box(const TextBoxContent& box, const FontManager& fonts,
                                                  std::vector<AutoFitTrial>* trials = nullptr);

// Writes a fit into a box: the fitted base size when there is one, and its wrap width (none
// without a fit).
void apply_auto_fit(TextBoxContent& box, const std::optional<AutoFit>& fitted);

// Writes the fitted base size and wrap width into the box and into the entity's component,
// marking nothing changed; a box that does not fit its text only loses its wrap width.
void compute_auto_fit_font_size(TextBoxContent& box, varkel_core::entity::EntityId entity,
                                varkel_core::world::VoskWorld& world, const FontManager& fonts);

}  // namespace varkel_plugin_text::system
