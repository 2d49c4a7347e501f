#include <varkel_shell/selection.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace varkel_shell {

namespace {

using varkel_base::json::Json;

const Json* member(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

SelItem item_of(const Json& element) {
  SelItem item;
  if (const Json* id = member(&element, "id")) item.id = unsigned_or(*id, 0);
  if (const Json* type = member(&element, "entity_type"); type != nullptr && type->is_string())
    item.entity_type = type->get<std::string>();
  if (const Json* caps = member(&element, "capabilities"); caps != nullptr && caps->is_array()) {
    for (const auto& cap : *caps)
      if (cap.is_string()) item.capabilities.push_back(cap.get<std::string>());
  }
  if (const Json* locked = member(&element, "locked"); locked != nullptr && locked->is_boolean())
    item.locked = locked->get<bool>();
  if (const Json* ui = member(&element, "ui")) item.ui = *ui;
  return item;
}

std::optional<float> number_at(const Json& record, const char* pointer) {
  const Json::json_pointer at(pointer);
  if (!record.contains(at)) return std::nullopt;
  const Json& value = record.at(at);
  if (!value.is_number()) return std::nullopt;
  return static_cast<float>(value.get<double>());
}

std::int32_t saturated(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::optional<double> number(const Json* section, std::string_view key) {
  const Json* value = member(section, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Rounded half away from zero, saturated; none when missing or not a number.
std::optional<std::int32_t> rounded(const Json* section, std::string_view key) {
  const auto value = number(section, key);
  if (!value) return std::nullopt;
  return saturated(std::round(*value));
}

std::int32_t rounded_or(const Json* section, std::string_view key, std::int32_t fallback) {
  return rounded(section, key).value_or(fallback);
}

float float_or(const Json* section, std::string_view key, float fallback) {
  const auto value = number(section, key);
  return value ? static_cast<float>(*value) : fallback;
}

// An empty string is a value.
std::string text_or(const Json* section, std::string_view key, std::string_view fallback) {
  const Json* value = member(section, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

// An empty string reads as the fallback.
std::string filled_or(const Json* section, std::string_view key, std::string_view fallback) {
  std::string value = text_or(section, key, fallback);
  return value.empty() ? std::string(fallback) : value;
}

bool is_true(const Json* section, std::string_view key) {
  const Json* value = member(section, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool lists(const SelItem& item, std::string_view capability) {
  return std::ranges::find(item.capabilities, capability) != item.capabilities.end();
}

}  // namespace

std::uint64_t unsigned_or(const varkel_base::json::Json& value, std::uint64_t fallback) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return fallback;
}

std::optional<SelectionState> SelectionState::from_payload(const Json* record) {
  if (record == nullptr) return std::nullopt;
  const Json* selection = member(record, "selection");
  if (selection == nullptr || !selection->is_array() || selection->empty()) return std::nullopt;
  const Json* bounds = member(record, "screen_bounds");
  if (bounds == nullptr) return std::nullopt;
  const auto min_x = number_at(*bounds, "/min/x");
  const auto min_y = number_at(*bounds, "/min/y");
  const auto max_x = number_at(*bounds, "/max/x");
  const auto max_y = number_at(*bounds, "/max/y");
  if (!min_x || !min_y || !max_x || !max_y) return std::nullopt;
  SelectionState state;
  state.items.reserve(selection->size());
  for (const auto& element : *selection) state.items.push_back(item_of(element));
  state.min_x = *min_x;
  state.min_y = *min_y;
  state.max_x = *max_x;
  state.max_y = *max_y;
  return state;
}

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
  return std::ranges::any_of(items, [&](const SelItem& item) { return lists(item, capability); });
}

bool SelectionState::shows_text() const {
  return !items.empty() && std::ranges::all_of(items, [](const SelItem& item) {
    return item.entity_type == "text" || item.entity_type == "table-cell" || lists(item, "text");
  });
}

bool SelectionState::shows_shape() const {
  if (items.size() != 1) return false;
  const auto& item = items.front();
  return item.entity_type == "shape" || lists(item, "shape") || item.entity_type == "frame" || lists(item, "frame");
}

bool SelectionState::shows_layout() const {
  return items.size() == 1 && (items.front().entity_type == "layout" || lists(items.front(), "layout"));
}

bool SelectionState::shows_flip_card() const {
  return items.size() == 1 && items.front().entity_type == "flip-card";
}

bool SelectionState::shows_mindmap() const {
  return items.size() == 1 && items.front().entity_type == "mindmap-node";
}

bool SelectionState::shows_task_card() const {
  return items.size() == 1 && items.front().entity_type == "task-card";
}

std::optional<std::string> SelectionState::current_link() const {
  if (items.size() != 1) return std::nullopt;
  const Json* url = member(member(&items.front().ui, "link"), "url");
  if (url == nullptr || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

std::optional<std::string_view> SelectionState::media_kind() const {
  static constexpr std::array<std::string_view, 5> kKinds{"pdf", "video", "audio", "image", "file"};
  if (items.size() != 1) return std::nullopt;
  const auto found = std::ranges::find(kKinds, items.front().entity_type);
  return found == kKinds.end() ? std::nullopt : std::optional(*found);
}

std::optional<DrawKind> SelectionState::draw_kind() const {
  static constexpr std::array<DrawKind, 4> kKinds{{{"line", "line"},
                                                   {"pen", "pen-element"},
                                                   {"highlighter", "highlighter"},
                                                   {"freedraw", "freedraw"}}};
  if (items.size() != 1) return std::nullopt;
  const auto found = std::ranges::find(kKinds, items.front().entity_type, &DrawKind::kind);
  return found == kKinds.end() ? std::nullopt : std::optional(*found);
}

MediaInfo SelectionState::media_info(std::string_view kind) const {
  const Json* ui = items.empty() ? nullptr : &items.front().ui;
  const Json* section = kind == "pdf" ? member(ui, "pdf") : ui;
  const auto truncated = [&](std::string_view key) {
    const auto value = number(section, key);
    return value ? saturated(std::trunc(*value)) : 0;
  };
  MediaInfo info;
  info.object_key = text_or(section, "object_key", "");
  info.url = text_or(section, "url", "");
  if (kind == "file") {
    info.name = text_or(section, "fileName", "");
  } else if (kind == "pdf") {
    info.name = filled_or(section, "sourceName", "document.pdf");
  } else {
    info.name = filled_or(section, "filename", kind);
  }
  info.url_template = text_or(section, "urlTemplate", "");
  info.doc_id = text_or(section, "docId", "");
  info.source_object_key = text_or(section, "sourceObjectKey", "");
  info.page_index = truncated("pageIndex");
  info.page_count = std::max(truncated("pageCount"), 1);
  return info;
}

DrawUi SelectionState::draw_ui(std::string_view plugin) const {
  const Json* section = items.empty() ? nullptr : member(&items.front().ui, plugin);
  DrawUi ui;
  ui.color = text_or(section, "color", ui.color);
  ui.pattern = text_or(section, "pattern", ui.pattern);
  ui.arrow = text_or(section, "arrow", ui.arrow);
  ui.arrow_style = text_or(section, "arrowStyle", ui.arrow_style);
  ui.line_type = text_or(section, "lineType", ui.line_type);
  ui.joint = text_or(section, "joint", ui.joint);
  const auto thickness = rounded(section, "thickness");
  ui.thickness = thickness ? std::max(*thickness, 1) : plugin == "highlighter" ? 20 : 3;
  if (const auto opacity = number(section, "opacity")) ui.opacity = std::clamp(saturated(std::round(*opacity * 100.0)), 0, 100);
  return ui;
}

TextUi SelectionState::text_ui() const {
  const Json* section = items.empty() ? nullptr : member(&items.front().ui, "text");
  TextUi ui;
  ui.font_id = text_or(section, "fontId", ui.font_id);
  ui.alignment = text_or(section, "alignment", ui.alignment);
  ui.vertical_align = text_or(section, "verticalAlign", ui.vertical_align);
  ui.color = text_or(section, "color", ui.color);
  ui.bg_color = text_or(section, "bgColor", ui.bg_color);
  ui.fill_color = text_or(section, "fillColor", ui.fill_color);
  ui.font_size = rounded_or(section, "fontSize", ui.font_size);
  ui.rotation = float_or(section, "textRotation", ui.rotation);
  ui.line_height = float_or(section, "lineHeight", ui.line_height);
  ui.bold = is_true(section, "bold");
  ui.italic = is_true(section, "italic");
  ui.underline = is_true(section, "underline");
  ui.strikethrough = is_true(section, "strikethrough");
  ui.error = is_true(section, "error");
  return ui;
}

ShapeUi SelectionState::shape_ui() const {
  const Json* section = items.empty() ? nullptr : member(&items.front().ui, "shape");
  ShapeUi ui;
  ui.fill_color = text_or(section, "fillColor", ui.fill_color);
  ui.stroke_color = text_or(section, "strokeColor", ui.stroke_color);
  ui.stroke_style = text_or(section, "strokeStyle", ui.stroke_style);
  ui.title_color = text_or(section, "titleColor", ui.title_color);
  ui.title_fill_color = text_or(section, "titleFillColor", ui.title_fill_color);
  ui.fill_opacity = rounded_or(section, "fillOpacity", ui.fill_opacity);
  ui.stroke_opacity = rounded_or(section, "strokeOpacity", ui.stroke_opacity);
  if (const auto width = rounded(section, "strokeWidth")) ui.stroke_width = std::clamp(*width, 1, 20);
  ui.title_fill_opacity = rounded_or(section, "titleFillOpacity", ui.title_fill_opacity);
  return ui;
}

LayoutUi SelectionState::layout_ui() const {
  const Json* section = items.empty() ? nullptr : member(&items.front().ui, "layout");
  const Json* sort = member(section, "sort");
  LayoutUi ui;
  ui.sort_key = filled_or(sort, "key", ui.sort_key);
  if (text_or(sort, "direction", "") == "desc") ui.sort_dir = "desc";
  if (const Json* keys = member(section, "availableSortKeys"); keys != nullptr && keys->is_array()) {
    for (const auto& entry : *keys) {
      const std::string key = text_or(&entry, "key", "");
      if (!key.empty()) ui.sort_keys.emplace_back(key, text_or(&entry, "label", key));
    }
  }
  if (ui.sort_keys.empty()) ui.sort_keys = {{"manual", "Manual"}, {"added_to_layout", "Added To Layout"}};
  return ui;
}

MindmapUi SelectionState::mindmap_ui() const {
  const Json* section = items.empty() ? nullptr : member(&items.front().ui, "mindmap");
  MindmapUi ui;
  ui.shape = filled_or(section, "shape", ui.shape);
  ui.branch_color = filled_or(section, "branchColor", ui.branch_color);
  ui.direction = filled_or(section, "direction", ui.direction);
  ui.connector_style = filled_or(section, "connectorStyle", ui.connector_style);
  ui.is_root = is_true(section, "isRoot");
  if (const Json* value = member(section, "auto"); value != nullptr && value->is_boolean()) ui.auto_layout = value->get<bool>();
  return ui;
}

TaskCardUi SelectionState::task_card_ui() const {
  const Json* ui_json = items.empty() ? nullptr : &items.front().ui;
  TaskCardUi ui;
  ui.color = filled_or(ui_json, "color", ui.color);
  ui.status = text_or(ui_json, "status", "");
  ui.assignee = text_or(ui_json, "assignee", "");
  ui.start_date = text_or(ui_json, "startDate", "");
  ui.end_date = text_or(ui_json, "endDate", "");
  if (const Json* tags = member(ui_json, "tags"); tags != nullptr && tags->is_array()) {
    for (const auto& entry : *tags) {
      const Json* id = member(&entry, "id");
      const Json* label = member(&entry, "label");
      if (id == nullptr || !id->is_string() || label == nullptr || !label->is_string()) continue;
      ui.tags.push_back(TcTag{id->get<std::string>(), label->get<std::string>(), text_or(&entry, "color", "#64748B")});
    }
  }
  return ui;
}

FlipCardUi SelectionState::flip_card_ui() const {
  const Json* ui_json = items.empty() ? nullptr : &items.front().ui;
  FlipCardUi ui;
  if (text_or(ui_json, "orientation", "") == "horizontal") ui.orientation = "horizontal";
  const Json* mode = member(ui_json, "imageMode");
  if (mode == nullptr || !mode->is_string()) mode = member(member(ui_json, "image"), "mode");
  if (mode != nullptr && mode->is_string() && mode->get_ref<const std::string&>() == "cover") ui.image_mode = "cover";
  const Json* image = member(ui_json, "image");
  ui.has_image = image != nullptr && !image->is_null();
  return ui;
}

}  // namespace varkel_shell
