#pragma once
// What the selection toolbar's sub-popups show, built from the selection on every frame: none
// once the selection no longer fits the open key, else the body's toggles, sliders, colour
// section and menu items, each with the message it sends.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/app.hpp>
#include <varkel_shell/selection.hpp>

namespace varkel_shell::subpopups {

// The palettes the colour sections offer, in display order; "none" means no colour.
inline constexpr std::array<std::string_view, 13> kTextPalette{"none",    "#000000", "#333333", "#E53935", "#FB8C00",
                                                               "#FDD835", "#43A047", "#1E88E5", "#3949AB", "#8E24AA",
                                                               "#6D4C41", "#9E9E9E", "#FFFFFF"};
inline constexpr std::array<std::string_view, 18> kStrokePalette{
    "none",    "#FFEB3B", "#FFC107", "#FF9800", "#E91E63", "#FF5722", "#4CAF50", "#8BC34A", "#00BCD4",
    "#2196F3", "#3F51B5", "#9C27B0", "#795548", "#607D8B", "#9E9E9E", "#000000", "#333333", "#FFFFFF"};
inline constexpr std::array<std::string_view, 17> kFillPalette{
    "none",    "#FFEB3B", "#FFC107", "#FF9800", "#E91E63", "#FF5722", "#4CAF50", "#8BC34A", "#00BCD4",
    "#2196F3", "#3F51B5", "#9C27B0", "#795548", "#607D8B", "#9E9E9E", "#000000", "#FFFFFF"};
inline constexpr std::array<std::string_view, 8> kTaskCardPalette{"#4C6FFF", "#22C55E", "#F59E0B", "#EF4444",
                                                                  "#A855F7", "#EC4899", "#14B8A6", "#64748B"};
inline constexpr std::array<std::string_view, 10> kBranchPalette{"#7C5CFF", "#22C55E", "#F59E0B", "#EF4444",
                                                                 "#0EA5E9", "#EC4899", "#14B8A6", "#8B5CF6",
                                                                 "#000000", "#607D8B"};
// The frame title's palette is the text palette without "none", the line's the stroke palette
// without it; pens and brushes and the highlighter offer the tools' palettes.
inline constexpr auto kFrameTitlePalette = std::span(kTextPalette).subspan<1>();
inline constexpr auto kLinePalette = std::span(kStrokePalette).subspan<1>();

// A choice of a row: the value its message carries, its text or icon name, and whether it is
// the current one.
struct Toggle {
  std::string value;
  std::string label;
  bool active = false;
  friend bool operator==(const Toggle&, const Toggle&) = default;
};

struct ToggleRow {
  std::string tag;
  std::vector<Toggle> toggles;
  friend bool operator==(const ToggleRow&, const ToggleRow&) = default;
};

// "{label}: {value}" over a whole-number slider whose knob stands at `position`, the value
// clamped into [min, max].
struct Slider {
  std::string label;
  std::int32_t value = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t position = 0;
  std::string tag;
  friend bool operator==(const Slider&, const Slider&) = default;
};

struct ColorChoice {
  std::vector<std::string_view> palette;
  std::string current;
  std::string tag;
  friend bool operator==(const ColorChoice&, const ColorChoice&) = default;
};

struct MenuItem {
  std::string value;
  std::string label;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Body {
  std::string key;
  std::string title;
  std::int32_t padding = 10;
  std::vector<ToggleRow> rows;
  std::vector<Slider> sliders;
  std::optional<ColorChoice> colors;
  std::string item_tag;
  std::vector<MenuItem> items;
  // The line-height input's text.
  std::string input;
  friend bool operator==(const Body&, const Body&) = default;
};

// What the bodies read beyond the selection.
struct Inputs {
  std::string lh_input;
  // Whether the board still loads a font, by its id.
  std::function<bool(std::string_view)> font_loading;
};

// The eleven fonts the font list offers, in order.
inline constexpr std::array<std::string_view, 11> kFontIds{
    "roboto", "noto-sans",  "times",     "source-code-pro", "roboto-condensed", "inter",
    "open-sans", "montserrat", "oswald", "shantell-sans",   "comic-sans-ms"};

// None for a key the selection does not fit (or a key without a body here: the task card's
// status, date, assignee and tag bodies come with the task-card panels).
[[nodiscard]] std::optional<Body> subpopup_body(const SelectionState& selection, std::string_view key,
                                                const Inputs& inputs);

// The body of `key` for the application's selection and line-height input; none without a
// selection.
[[nodiscard]] std::optional<Body> subpopup_body(const App& app, std::string_view key,
                                                std::function<bool(std::string_view)> font_loading = {});

// The link editor row of a single selected element: the input's text and whether the element
// already has a link to remove.
struct LinkEditor {
  std::string input;
  bool removable = false;
  friend bool operator==(const LinkEditor&, const LinkEditor&) = default;
};
[[nodiscard]] std::optional<LinkEditor> link_editor(const SelectionState& selection, std::string_view input);

struct Origin {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Origin&, const Origin&) = default;
};
// Where a sub-popup opens: under the bar, at the horizontal offset of the button that opened it.
inline constexpr float kBelowBar = 44.0F;
[[nodiscard]] constexpr Origin subpopup_origin(float bar_x, float bar_y, float anchor_offset) {
  return Origin{bar_x + anchor_offset, bar_y + kBelowBar};
}

}  // namespace varkel_shell::subpopups
