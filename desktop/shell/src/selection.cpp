/*
 * Reads the JSON record of the current selection into a SelectionState and answers the toolbar's
 * questions about it. from_payload checks the record once and keeps each item's id, type,
 * capabilities, lock and raw `ui` object. The queries then look at all items for types and
 * capabilities, but take the displayed values from the first item's `ui`. Missing or mistyped
 * values in `ui` do not fail: the defaults of the returned struct stay in place.
 */
#include <varkel_shell/selection.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace varkel_shell {

namespace {

using varkel_base::json::Json;

// Null for a missing key and also for a value that is no object, so lookups can be chained without
// checking types first. The pointer leads into `object` and is good only as long as that lives.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Fields are read one by one, and a missing or mistyped one keeps its default without rejecting
// the element; a missing id becomes 0.
SelItem item_of(const Json& element) {
  SelItem item;
  if (const Json* id = member(element, "id")) item.id = unsigned_or(*id, 0);
  if (const Json* type = member(element, "entity_type"); type != nullptr && type->is_string())
    item.entity_type = type->get<std::string>();
  if (const Json* caps = member(element, "capabilities"); caps != nullptr && caps->is_array()) {
    for (const auto& cap : *caps)
      if (cap.is_string()) item.capabilities.push_back(cap.get<std::string>());
  }
  if (const Json* locked = member(element, "locked"); locked != nullptr && locked->is_boolean())
    item.locked = locked->get<bool>();
  if (const Json* ui = member(element, "ui")) item.ui = *ui;
  return item;
}

// The string at the key, else the fallback; `empty_is_missing` turns "" into the fallback too.
std::string string_or(const Json* section, const char* key, std::string_view fallback, bool empty_is_missing = false) {
  const Json* value = section == nullptr ? nullptr : member(*section, key);
  if (value == nullptr || !value->is_string()) return std::string(fallback);
  auto text = value->get<std::string>();
  return empty_is_missing && text.empty() ? std::string(fallback) : text;
}

// The pointer is a path: "/min/x" reads {"min": {"x": 5}} as 5. A missing step or a value that is
// no number gives none.
std::optional<float> number_at(const Json& record, const char* pointer) {
  const Json::json_pointer at(pointer);
  if (!record.contains(at)) return std::nullopt;
  const Json& value = record.at(at);
  if (!value.is_number()) return std::nullopt;
  return static_cast<float>(value.get<double>());
}

// Half away from zero, saturated at the type's ends.
std::int32_t rounded_int(double value) {
  const double r = std::round(value);
  if (std::isnan(r)) return 0;
  // Clamping has to come before the cast, as converting a double outside the range is undefined.
  // Both ends of the 32-bit range are exact as doubles.
  return static_cast<std::int32_t>(std::clamp(r, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                               static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

// Takes whole numbers from zero up, whether stored as signed or unsigned. With fallback 0, 7 gives
// 7, while -1, 7.5 and "7" give 0.
std::uint64_t unsigned_or(const varkel_base::json::Json& value, std::uint64_t fallback) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return fallback;
}

// All or nothing: an absent record, an empty selection or a single missing bound gives no state. A
// state built here therefore has at least one item and all four bounds.
std::optional<SelectionState> SelectionState::from_payload(const Json* record) {
  if (record == nullptr) return std::nullopt;
  const Json* selection = member(*record, "selection");
  if (selection == nullptr || !selection->is_array() || selection->empty()) return std::nullopt;
  const Json* bounds = member(*record, "screen_bounds");
  if (bounds == nullptr) return std::nullopt;
  const auto min_x = number_at(*bounds, "/min/x");
  const auto min_y = number_at(*bounds, "/min/y");
  const auto max_x = number_at(*bounds, "/max/x");
  const auto max_y = number_at(*bounds, "/max/y");
  if (!min_x || !min_y || !max_x || !max_y) return std::nullopt;
  SelectionState state;
  for (const auto& element : *selection) state.items.push_back(item_of(element));
  state.min_x = *min_x;
  state.min_y = *min_y;
  state.max_x = *max_x;
  state.max_y = *max_y;
  return state;
}

// Keeps the order of the items, including duplicates.
std::vector<std::uint64_t> SelectionState::ids() const {
  std::vector<std::uint64_t> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

bool SelectionState::has_type(std::string_view type) const {
  return std::ranges::any_of(items, [&](const SelItem& item) { return item.entity_type == type; });
}

bool SelectionState::has_cap(std::string_view capability) const {
  return std::ranges::any_of(items, [&](const SelItem& item) {
    return std::ranges::find(item.capabilities, capability) != item.capabilities.end();
  });
}

bool SelectionState::shows_text() const {
  // all_of is true for no items at all, hence the separate test for an empty selection.
  return !items.empty() && std::ranges::all_of(items, [](const SelItem& item) {
    return item.entity_type == "text" || item.entity_type == "table-cell" ||
           std::ranges::find(item.capabilities, "text") != item.capabilities.end();
  });
}

TextUi SelectionState::text_ui() const {
  TextUi ui;
  if (items.empty()) return ui;
  const Json* text = member(items.front().ui, "text");
  if (text == nullptr) return ui;
  // Each fallback is the struct's own default, passed in before it is overwritten.
  ui.color = string_or(text, "color", ui.color);
  ui.bg_color = string_or(text, "bgColor", ui.bg_color);
  ui.fill_color = string_or(text, "fillColor", ui.fill_color);
  // Font sizes may arrive as fractions: 14.5 becomes 15.
  if (const Json* size = member(*text, "fontSize"); size != nullptr && size->is_number())
    ui.font_size = rounded_int(size->get<double>());
  if (const Json* height = member(*text, "lineHeight"); height != nullptr && height->is_number())
    ui.line_height = static_cast<float>(height->get<double>());
  return ui;
}

ShapeUi SelectionState::shape_ui() const {
  ShapeUi ui;
  // A null section is allowed, since string_or answers it with the fallback.
  const Json* shape = items.empty() ? nullptr : member(items.front().ui, "shape");
  ui.fill_color = string_or(shape, "fillColor", ui.fill_color);
  ui.stroke_color = string_or(shape, "strokeColor", ui.stroke_color);
  return ui;
}

DrawUi SelectionState::draw_ui(std::string_view plugin) const {
  DrawUi ui;
  // The section is named after the plugin. The temporary string supplies the terminating zero that
  // a string_view does not promise, and it lives until the lookup is done.
  const Json* draw = items.empty() ? nullptr : member(items.front().ui, std::string(plugin).c_str());
  ui.color = string_or(draw, "color", ui.color);
  return ui;
}

TaskCardUi SelectionState::task_card_ui() const {
  TaskCardUi ui;
  // The colour sits directly in `ui`, not in a section of its own, and an empty string counts as
  // no colour.
  ui.color = string_or(items.empty() ? nullptr : &items.front().ui, "color", ui.color, true);
  return ui;
}

LayoutUi SelectionState::layout_ui() const {
  LayoutUi ui;
  const Json* layout = items.empty() ? nullptr : member(items.front().ui, "layout");
  const Json* sort = layout == nullptr ? nullptr : member(*layout, "sort");
  ui.sort_key = string_or(sort, "key", ui.sort_key, true);
  // Only the exact word "desc" changes the direction; anything else leaves the default.
  if (string_or(sort, "direction", "") == "desc") ui.sort_dir = "desc";
  return ui;
}

// Exactly one item must be selected, and its type must be in the table, which pairs entity types
// with the plugin that takes their edits.
std::optional<DrawKind> SelectionState::draw_kind() const {
  static constexpr std::array<DrawKind, 4> kKinds{{
      {"line", "line"}, {"pen", "pen-element"}, {"highlighter", "highlighter"}, {"freedraw", "freedraw"}}};
  if (items.size() != 1) return std::nullopt;
  for (const auto& kind : kKinds)
    if (items.front().entity_type == kind.kind) return kind;
  return std::nullopt;
}

// None for several items, even when they share a link. An empty url that is present is returned as
// an empty string.
std::optional<std::string> SelectionState::current_link() const {
  if (items.size() != 1) return std::nullopt;
  const Json::json_pointer at("/link/url");
  const Json& ui = items.front().ui;
  if (!ui.is_object() || !ui.contains(at) || !ui.at(at).is_string()) return std::nullopt;
  return ui.at(at).get<std::string>();
}

bool SelectionState::shows_flip_card() const {
  return items.size() == 1 && items.front().entity_type == "flip-card";
}

// A string in `imageMode` wins; otherwise `image.mode` is tried. Whatever is found, any value
// other than "cover" reads as "split".
std::string SelectionState::flip_card_image_mode() const {
  const Json* card = items.empty() ? nullptr : member(items.front().ui, "flip-card");
  if (card == nullptr) return "split";
  const Json* mode = member(*card, "imageMode");
  if (mode == nullptr || !mode->is_string()) {
    const Json* image = member(*card, "image");
    mode = image == nullptr ? nullptr : member(*image, "mode");
  }
  return mode != nullptr && mode->is_string() && mode->get<std::string>() == "cover" ? "cover" : "split";
}

}  // namespace varkel_shell
