#pragma once
// The active board's selection as the toolbar reads it: built from the selection record the
// board's last frame reported, rebuilt on every tick.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_shell {

// A JSON integer that is not negative, whichever way it was stored; else the fallback.
[[nodiscard]] std::uint64_t unsigned_or(const varkel_base::json::Json& value, std::uint64_t fallback);

struct SelItem {
  std::uint64_t id = 0;
  std::string entity_type;
  std::vector<std::string> capabilities;
  bool locked = false;
  // The element's toolbar record, its sections by name; null when it sent none.
  varkel_base::json::Json ui;
  friend bool operator==(const SelItem&, const SelItem&) = default;
};

// The text section of the first item, as far as the toolbar's inputs show it.
struct TextUi {
  std::string color = "#333333";
  std::string bg_color = "none";
  std::string fill_color = "none";
  std::int32_t font_size = 16;
  float line_height = 1.2F;
  friend bool operator==(const TextUi&, const TextUi&) = default;
};

// The first item's "shape" section: the colours its menus start from.
struct ShapeUi {
  std::string fill_color = "none";
  std::string stroke_color = "none";
  friend bool operator==(const ShapeUi&, const ShapeUi&) = default;
};

// A line's or an ink stroke's section, under its plugin's key.
struct DrawUi {
  std::string color = "#1f1f1f";
  friend bool operator==(const DrawUi&, const DrawUi&) = default;
};

// A task card's flat record; an empty colour counts as none.
struct TaskCardUi {
  std::string color = "#4C6FFF";
  friend bool operator==(const TaskCardUi&, const TaskCardUi&) = default;
};

// An auto-layout container's order: "manual" without a key, "desc" only when said so.
struct LayoutUi {
  std::string sort_key = "manual";
  std::string sort_dir = "asc";
  friend bool operator==(const LayoutUi&, const LayoutUi&) = default;
};

// The kind of a single line or ink stroke and the plugin its edits go to.
struct DrawKind {
  std::string_view kind;
  std::string_view plugin;
  friend bool operator==(const DrawKind&, const DrawKind&) = default;
};

struct SelectionState {
  std::vector<SelItem> items;
  // The selection's screen rectangle.
  float min_x = 0.0F;
  float min_y = 0.0F;
  float max_x = 0.0F;
  float max_y = 0.0F;

  // None without a record, without a non-empty "selection" array or without all four numbers
  // of its "screen_bounds"; elements that are not objects give items of defaults.
  [[nodiscard]] static std::optional<SelectionState> from_payload(const varkel_base::json::Json* record);

  [[nodiscard]] std::vector<std::uint64_t> ids() const;
  // Some item is of the type, or lists the capability.
  [[nodiscard]] bool has_type(std::string_view type) const;
  [[nodiscard]] bool has_cap(std::string_view capability) const;
  // Every item is a text, a table cell or says it holds text.
  [[nodiscard]] bool shows_text() const;
  // Read from the first item's "text" section whatever the number of items.
  [[nodiscard]] TextUi text_ui() const;
  // The sections below read the first item as well.
  [[nodiscard]] ShapeUi shape_ui() const;
  [[nodiscard]] DrawUi draw_ui(std::string_view plugin) const;
  [[nodiscard]] TaskCardUi task_card_ui() const;
  [[nodiscard]] LayoutUi layout_ui() const;
  // Exactly one item, a line, pen, highlighter or free-drawing stroke.
  [[nodiscard]] std::optional<DrawKind> draw_kind() const;
  // Exactly one item with a string at "/link/url" of its record.
  [[nodiscard]] std::optional<std::string> current_link() const;
  // Exactly one item, a flip card.
  [[nodiscard]] bool shows_flip_card() const;
  // The card's picture mode: "cover" when its "imageMode" says so, or, without one, its
  // picture's "mode"; else "split".
  [[nodiscard]] std::string flip_card_image_mode() const;

  friend bool operator==(const SelectionState&, const SelectionState&) = default;
};

}  // namespace varkel_shell
