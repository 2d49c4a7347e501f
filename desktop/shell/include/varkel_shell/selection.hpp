#pragma once
// The active board's selection as the toolbar reads it: built from the selection record the
// board's last frame reported, rebuilt when that record changes. Every query is a pure function
// of the record; the section records read the first item's values and are always complete, a
// missing value reading as its default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/records.hpp>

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

// Ink and lines, from the section named by the plugin of `draw_kind`.
struct DrawUi {
  std::string color = "#1f1f1f";
  std::string pattern = "solid";
  std::string arrow = "none";
  std::string arrow_style = "triangle";
  std::string line_type = "straight";
  std::string joint = "sharp";
  std::int32_t thickness = 3;
  // Percent, 0 to 100.
  std::int32_t opacity = 40;
  friend bool operator==(const DrawUi&, const DrawUi&) = default;
};

struct TextUi {
  std::string font_id = "roboto";
  std::string alignment = "left";
  std::string vertical_align = "top";
  std::string color = "#333333";
  std::string bg_color = "none";
  std::string fill_color = "none";
  std::int32_t font_size = 16;
  float rotation = 0.0F;
  float line_height = 1.2F;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool error = false;
  friend bool operator==(const TextUi&, const TextUi&) = default;
};

// Shapes and frames.
struct ShapeUi {
  std::string fill_color = "none";
  std::string stroke_color = "none";
  std::string stroke_style = "solid";
  std::string title_color = "#666666";
  std::string title_fill_color = "none";
  std::int32_t fill_opacity = 100;
  std::int32_t stroke_opacity = 100;
  // 1 to 20.
  std::int32_t stroke_width = 2;
  std::int32_t title_fill_opacity = 100;
  friend bool operator==(const ShapeUi&, const ShapeUi&) = default;
};

// An auto-layout container's order: the key ("manual" for none), its direction ("asc" or
// "desc") and the keys it offers with their labels.
struct LayoutUi {
  std::string sort_key = "manual";
  std::string sort_dir = "asc";
  std::vector<std::pair<std::string, std::string>> sort_keys;
  friend bool operator==(const LayoutUi&, const LayoutUi&) = default;
};

struct MindmapUi {
  std::string shape = "rounded";
  std::string branch_color = "#7C5CFF";
  std::string direction = "horizontal";
  std::string connector_style = "curved";
  bool is_root = false;
  bool auto_layout = true;
  friend bool operator==(const MindmapUi&, const MindmapUi&) = default;
};

// A task card; ids and dates are empty when unset.
struct TaskCardUi {
  std::string color = "#4C6FFF";
  std::string status;
  std::string assignee;
  std::string start_date;
  std::string end_date;
  std::vector<TcTag> tags;
  friend bool operator==(const TaskCardUi&, const TaskCardUi&) = default;
};

struct FlipCardUi {
  // "horizontal" or "vertical".
  std::string orientation = "vertical";
  // "cover" or "split".
  std::string image_mode = "split";
  bool has_image = false;
  friend bool operator==(const FlipCardUi&, const FlipCardUi&) = default;
};

struct MediaInfo {
  std::string object_key;
  std::string url;
  std::string name;
  std::string url_template;
  std::string doc_id;
  std::string source_object_key;
  std::int32_t page_index = 0;
  std::int32_t page_count = 1;
  friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};

// The kind of ink or line, and the plugin that takes its edits and names its section.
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
  // The predicates below hold for exactly one item only.
  // A shape or a frame, by type or capability.
  [[nodiscard]] bool shows_shape() const;
  [[nodiscard]] bool shows_layout() const;
  [[nodiscard]] bool shows_flip_card() const;
  [[nodiscard]] bool shows_mindmap() const;
  [[nodiscard]] bool shows_task_card() const;
  // The element's link when it has one as text.
  [[nodiscard]] std::optional<std::string> current_link() const;
  // "pdf", "video", "audio", "image" or "file".
  [[nodiscard]] std::optional<std::string_view> media_kind() const;
  [[nodiscard]] std::optional<DrawKind> draw_kind() const;

  // Read from the first item whatever the number of items.
  [[nodiscard]] MediaInfo media_info(std::string_view kind) const;
  [[nodiscard]] DrawUi draw_ui(std::string_view plugin) const;
  [[nodiscard]] TextUi text_ui() const;
  [[nodiscard]] ShapeUi shape_ui() const;
  [[nodiscard]] LayoutUi layout_ui() const;
  [[nodiscard]] MindmapUi mindmap_ui() const;
  [[nodiscard]] TaskCardUi task_card_ui() const;
  [[nodiscard]] FlipCardUi flip_card_ui() const;

  friend bool operator==(const SelectionState&, const SelectionState&) = default;
};

}  // namespace varkel_shell
