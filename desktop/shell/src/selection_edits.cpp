/*
 * Turns the toolbar's messages into JSON edits of the selected elements. selection_edits() handles
 * the messages that need their own treatment, such as typed sizes and text formats, and looks the
 * rest up in kProperties. Either way the edit goes through one of the sel_*_update functions,
 * which choose the plugin, and then through send(), which adds the selected ids. The typed font
 * size and line height are kept as text in app.selection and are parsed only on commit.
 */
#include <varkel_shell/selection_edits.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <variant>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include <varkel_shell/colors.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;

// With no selection the edit is dropped. The ids are read at the moment of sending, so the edit
// reaches what is selected now.
void send(App& app, BoardTasks& session, const std::string& plugin, Json edit) {
  if (!app.selection.current) return;
  session.update_selection(plugin, app.selection.current->ids(), edit);
}

// Builds the envelope for a text format: a size of 20 goes out as {"format": "fontSize", "value":
// {"size": 20}}.
Json format(std::string_view name, Json value) { return Json{{"format", name}, {"value", std::move(value)}}; }

// Clamped in 64 bits before narrowing, so the cast cannot overflow: 2 becomes 4 and 900 becomes
// 400.
std::int32_t font_size_of(std::int64_t value) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 4, 400)); }

void send_font_size(App& app, BoardTasks& session, std::int32_t size) {
  // The field is rewritten with the size really sent, so a typed 900 turns into 400 on commit.
  app.selection.size_input = fmt::format("{}", size);
  sel_text_update(app, session, format("fontSize", Json{{"size", size}}));
}

// A signed 32-bit decimal: an optional sign, then digits only; none when empty or overflowing.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  // from_chars takes a minus but no plus, so the plus is removed by hand. The second test is
  // needed because "+-5" would otherwise pass as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> parse_f32(std::string_view text) {
  float value = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The end must be reached, so text with a valid start and a bad tail, such as "1.2.3", is
  // refused as a whole.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void send_line_height(App& app, BoardTasks& session, float height) {
  // Only the field is rounded to one decimal; the edit carries the height as given. 1.44 shows as
  // 1.4 and is sent as 1.44.
  app.selection.line_height_input = fmt::format("{:.1f}", height);
  sel_text_update(app, session, format("lineHeight", Json{{"value", varkel_base::json::from_f32(height)}}));
}

// The plain property edits: a sender and the one key the payload goes under.
struct PropertyEdit {
  Tag tag;
  void (*sender)(App&, BoardTasks&, Json);
  const char* key;
};
// The size must match the list: with a larger one the spare entries would hold a null sender. A
// tag added here needs a payload type that payload_value converts, or null is sent.
constexpr std::array<PropertyEdit, 24> kProperties{{
    {Tag::SelMindmapShape, sel_mindmap_update, "shape"},
    {Tag::SelMindmapBranchColor, sel_mindmap_update, "branchColor"},
    {Tag::SelMindmapDirection, sel_mindmap_update, "direction"},
    {Tag::SelMindmapAuto, sel_mindmap_update, "auto"},
    {Tag::SelMindmapConnector, sel_mindmap_update, "connectorStyle"},
    {Tag::SelFillColor, sel_shape_update, "fillColor"},
    {Tag::SelFillOpacity, sel_shape_update, "fillOpacity"},
    {Tag::SelStrokeColor, sel_shape_update, "strokeColor"},
    {Tag::SelStrokeWidth, sel_shape_update, "strokeWidth"},
    {Tag::SelStrokeOpacity, sel_shape_update, "strokeOpacity"},
    {Tag::SelStrokeStyle, sel_shape_update, "strokeStyle"},
    {Tag::SelTitleColor, sel_shape_update, "titleColor"},
    {Tag::SelTitleFillColor, sel_shape_update, "titleFillColor"},
    {Tag::SelTitleFillOpacity, sel_shape_update, "titleFillOpacity"},
    {Tag::SelDrawColor, sel_draw_update, "color"},
    {Tag::SelDrawThickness, sel_draw_update, "thickness"},
    {Tag::SelDrawOpacity, sel_draw_update, "opacity"},
    {Tag::SelDrawPattern, sel_draw_update, "pattern"},
    {Tag::SelLineArrow, sel_draw_update, "arrow"},
    {Tag::SelLineArrowStyle, sel_draw_update, "arrowStyle"},
    {Tag::SelLineType, sel_draw_update, "lineType"},
    {Tag::SelLineJoint, sel_draw_update, "joint"},
    {Tag::SelTextFormat, sel_text_update, "format"},
    {Tag::SelTextList, sel_text_update, "format"},
}};

// The payload as the JSON value it is sent as: strings, integers and flags unchanged.
Json payload_value(const Message& message) {
  // The lambda names Json as its result because visit needs one return type for all alternatives.
  // A payload of a type not listed becomes null.
  return std::visit(
      [&](const auto& value) -> Json {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Option>) return std::string(value.value);
        else if constexpr (std::is_same_v<T, Color>) return value.value;
        else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, bool>) return value;
        else return nullptr;
      },
      message.payload());
}

}  // namespace

void sel_shape_update(App& app, BoardTasks& session, Json edit) {
  if (!app.selection.current) return;
  // One framed item is enough to send the edit for the whole selection to the frame plugin.
  const bool frame = app.selection.current->has_type("frame") || app.selection.current->has_cap("frame");
  send(app, session, frame ? "frame" : "shape", std::move(edit));
}
void sel_text_update(App& app, BoardTasks& session, Json edit) { send(app, session, "text", std::move(edit)); }
void sel_layout_update(App& app, BoardTasks& session, Json edit) { send(app, session, "layout", std::move(edit)); }
void sel_draw_update(App& app, BoardTasks& session, Json edit) {
  if (!app.selection.current) return;
  // draw_kind() answers only for a single drawn element, so with several selected, or another
  // type, the edit is dropped.
  if (const auto kind = app.selection.current->draw_kind()) send(app, session, std::string(kind->plugin), std::move(edit));
}
void sel_mindmap_update(App& app, BoardTasks& session, Json edit) {
  send(app, session, "mindmap-node", std::move(edit));
}
void sel_task_card_update(App& app, BoardTasks& session, Json edit) {
  send(app, session, "task-card", std::move(edit));
}

namespace arms {

Task selection_edits(App& app, const Message& message, BoardTasks& session) {
  const Tag tag = message.tag();
  switch (tag) {
    case Tag::SelMenuToggle: {
      const std::string id(message.get<Tag::SelMenuToggle>().value);
      // Asking for the menu that is already open closes it; another id replaces it, so one menu is
      // open at a time.
      if (app.selection.menu == id)
        app.selection.menu.reset();
      else
        app.selection.menu = id;
      // The link editor and the colour picker close on either outcome.
      app.selection.link_editor_open = false;
      app.colors.picker_open = false;
      return task_card_menu_opened(app);
    }
    case Tag::SelTextAlign:
      sel_text_update(app, session, format("alignment", Json{{"value", payload_value(message)}}));
      return Task::none();
    case Tag::SelTextValign:
      sel_text_update(app, session, format("verticalAlign", Json{{"value", payload_value(message)}}));
      return Task::none();
    case Tag::SelTextRotation:
      sel_text_update(app, session, format("textRotation", Json{{"value", payload_value(message)}}));
      return Task::none();
    case Tag::SelFont:
      app.selection.menu.reset();
      sel_text_update(app, session, format("font", Json{{"fontId", payload_value(message)}}));
      return Task::none();
    case Tag::SelTextColor:
    case Tag::SelTextBg:
    case Tag::SelTextFill: {
      // Three tags share this arm and differ only in the format name. The colour becomes the
      // format's value directly, without an inner object as the alignments have.
      const char* name = tag == Tag::SelTextColor ? "textColor" : tag == Tag::SelTextBg ? "bgColor" : "fillColor";
      // get throws unless the value is a string, so these tags must carry a payload that converts
      // to one.
      sel_text_update(app, session, format(name, colors::text_color_value(payload_value(message).get<std::string>())));
      return Task::none();
    }
    case Tag::SelSizeStep:
      // A step carries the resulting size, not a difference.
      send_font_size(app, session, font_size_of(message.get<Tag::SelSizeStep>()));
      return Task::none();
    case Tag::SelSizeInput: {
      const auto& text = message.get<Tag::SelSizeInput>().value;
      app.selection.size_input.clear();
      // Keeps the digits only, so "12px" becomes "12"; nothing is sent until the commit.
      std::ranges::copy_if(text, std::back_inserter(app.selection.size_input), [](char c) { return c >= '0' && c <= '9'; });
      return Task::none();
    }
    case Tag::SelSizeCommit:
      // An empty or overflowing field sends nothing and stays as typed.
      if (const auto size = parse_i32(app.selection.size_input)) send_font_size(app, session, font_size_of(*size));
      return Task::none();
    case Tag::SelLhInput: {
      app.selection.line_height_input.clear();
      for (const char c : message.get<Tag::SelLhInput>().value) {
        if ((c >= '0' && c <= '9') || c == '.') app.selection.line_height_input.push_back(c);
        else if (c == ',') app.selection.line_height_input.push_back('.');
      }
      return Task::none();
    }
    case Tag::SelLhCommit:
      // Typed heights are held between 0.5 and 4, so 9 is sent and shown as 4.0.
      if (const auto height = parse_f32(app.selection.line_height_input)) send_line_height(app, session, std::clamp(*height, 0.5F, 4.0F));
      return Task::none();
    case Tag::SelLhPreset:
      // A preset goes out as it is, without the clamp of the commit.
      send_line_height(app, session, message.get<Tag::SelLhPreset>());
      return Task::none();
    default:
      break;
  }
  // Reached by the tags without an arm of their own; one that is not in the table either is
  // reported as misrouted.
  const auto property = std::ranges::find(kProperties, tag, &PropertyEdit::tag);
  if (property == kProperties.end()) {
    misrouted(message);
    return Task::none();
  }
  // These two picks close their menu; the other table edits leave it open.
  if (tag == Tag::SelMindmapShape || tag == Tag::SelMindmapBranchColor) app.selection.menu.reset();
  // The edit has a single key: a width of 3 goes out as {"strokeWidth": 3}.
  property->sender(app, session, Json{{property->key, payload_value(message)}});
  return Task::none();
}

}  // namespace arms

}  // namespace varkel_shell
