#pragma once
// The button's content row: the icon, a gap and the label side by side, centred on the
// button's origin. The reader places the children by it and the world update re-centres
// them by it.
#include <string_view>

namespace varkel_plugin_button::row {

inline constexpr float kIconSize = 16.0f;
inline constexpr float kGap = 4.0f;
// The label's width is estimated, not measured: this much of the font size per character.
inline constexpr float kCharWidth = 0.6f;

// A text run is drawn from the left end of its baseline: the label's transform sits there,
// the baseline this much of the font size below the row's middle, so that capitals are
// centred on it.
inline constexpr float kBaselineDrop = 0.35f;

struct ContentRow {
  float icon = 0.0f;   // I
  float gap = 0.0f;    // G
  float label = 0.0f;  // L
  float start = 0.0f;  // S, the row's left end
  [[nodiscard]] float icon_x() const { return start + kIconSize / 2.0f; }
  // The label's middle, and the left end of its baseline where its run starts.
  [[nodiscard]] float label_x() const { return start + icon + gap + label / 2.0f; }
  [[nodiscard]] float label_left() const { return start + icon + gap; }
};

// Characters are Unicode scalars, so a Cyrillic label is as wide as a Latin one of its length.
[[nodiscard]] float label_width(std::string_view text, float font_size);
[[nodiscard]] ContentRow content_row(bool has_icon, bool has_label, float label_width);

}  // namespace varkel_plugin_button::row
