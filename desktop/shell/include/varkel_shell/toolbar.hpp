#pragma once
// The selection toolbar: the controls that fit the selection, in order, each with the nominal
// width the bar is centred and its sub-popups anchored by, and where the bar, its open sub-popup
// and its link editor row stand over the board.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_shell/board_session.hpp>
#include <varkel_shell/icon.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/records.hpp>
#include <varkel_shell/selection.hpp>

namespace varkel_shell {

// How a control is drawn; each kind has its nominal width.
enum class ToolbarControl : std::uint8_t {
  IconButton,  // 32
  Swatch,      // 30, the colour in `label`
  Step,        // 28, "−" or "+"
  SizeInput,   // 40, the font-size input showing `label`
  Font,        // 116, the font's display name
  Spinner,     // 22, while the font loads
  Separator,   // 1
  TextButton,  // 52, the line arrows' word
  SortPick,    // 156, "Sort: {}"
  DirPick,     // 92, "Dir: {}"
  Merge,       // 32, greyed and silent unless enabled
  PageLabel,   // 46, "{} / {}"
};

[[nodiscard]] float nominal_width(ToolbarControl control);

struct ToolbarItem {
  ToolbarControl control = ToolbarControl::IconButton;
  float width = 0.0F;
  // The sub-popup this item opens and anchors, or "__link".
  std::optional<std::string_view> anchor;
  std::optional<Icon> icon;
  // Empty for a control without a tip.
  std::string_view tooltip;
  bool active = false;
  bool enabled = true;
  std::string label;
  // None for a control that sends nothing (or, for the size input, sends what is typed).
  std::optional<Message> message;
  friend bool operator==(const ToolbarItem&, const ToolbarItem&) = default;
};

// The bar's nominal width: the items and the gaps between them, with its padding.
[[nodiscard]] float toolbar_width(const std::vector<ToolbarItem>& items);
// The x of the item anchoring the key, from the bar's left edge; none when no item does.
[[nodiscard]] std::optional<float> anchor_x(const std::vector<ToolbarItem>& items, std::string_view key);


// Top-left corners in the board's logical pixels.
struct ToolbarPlace {
  Vec2 bar;
  float width = 0.0F;
  // None when no sub-popup is open or its anchor is not on the bar.
  std::optional<Vec2> subpopup;
  Vec2 link;
  friend bool operator==(const ToolbarPlace&, const ToolbarPlace&) = default;
};

[[nodiscard]] ToolbarPlace place_toolbar(const std::vector<ToolbarItem>& items, const SelectionState& selection,
                                         Size viewport, const std::optional<std::string>& subpopup);

// The bar as the views show it, and what it was built from: rebuilt only when one of these
// moved, so that an unchanged selection costs a tick nothing.
struct SelectionToolbar {
  std::vector<ToolbarItem> items;
  std::optional<ToolbarPlace> place;
  bool link_open = false;
  friend bool operator==(const SelectionToolbar&, const SelectionToolbar&) = default;
};

struct ToolbarInputs {
  std::uint64_t selection_stamp = 0;
  std::optional<std::string> subpopup;
  std::string size_input;
  bool link_open = false;
  BoardView view;
  friend bool operator==(const ToolbarInputs&, const ToolbarInputs&) = default;
};

// The controls for the selection, empty when the board is not loaded or nothing is selected.
[[nodiscard]] std::vector<ToolbarItem> build_toolbar(const SelectionState* selection, const ToolbarInputs& inputs);
// The bar for the selection and the inputs, placed in the inputs' viewport.
[[nodiscard]] SelectionToolbar selection_toolbar(const SelectionState* selection, const ToolbarInputs& inputs);

}  // namespace varkel_shell
