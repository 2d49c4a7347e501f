/*
 * Builds the content of the selection toolbar's sub-popups. subpopup_body takes a popup key,
 * checks that the selection suits it and hands it to the builder for that family of keys, or gives
 * nothing. The builder reads one section of the first selected item's JSON through Section, which
 * supplies a default for values that are absent or of the wrong type. It fills a Body with
 * toggles, sliders, colours or menu items, each group carrying the tag of its action. The
 * selection is only read, and the builders need at least one item in it, which the entry points
 * check first.
 */
#include <varkel_shell/subpopups.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include <varkel_shell/colors.hpp>
#include <varkel_shell/kit.hpp>
#include <varkel_shell/tool_popups.hpp>

namespace varkel_shell::subpopups {
namespace {

using varkel_base::json::Json;

// The first item's values, as the bodies read them: a section of its toolbar record, and that
// section's strings, rounded integers, floats and flags with their defaults.
struct Section {
  // Null stands for an absent section, and every reader then gives its default. The pointer
  // borrows from the selection, so a Section must not outlive it.
  const Json* object = nullptr;

  // The other readers all go through here, so a null object, a non-object and a missing key end
  // the same way, as null.
  [[nodiscard]] const Json* at(std::string_view key) const {
    if (object == nullptr || !object->is_object()) return nullptr;
    const auto found = object->find(std::string(key));
    return found == object->end() ? nullptr : &*found;
  }
  // A stored empty string is a value of its own and is returned as such. With empty_is_missing it
  // gives the fallback instead, as for a mindmap node whose shape is "".
  [[nodiscard]] std::string text(std::string_view key, std::string_view fallback, bool empty_is_missing = false) const {
    const auto* value = at(key);
    if (value == nullptr || !value->is_string()) return std::string(fallback);
    const auto& out = value->get_ref<const std::string&>();
    return empty_is_missing && out.empty() ? std::string(fallback) : out;
  }
  // Integers and floats are both accepted. An absent number stays distinct from a stored 0, so
  // callers can apply their own default.
  [[nodiscard]] std::optional<double> number(std::string_view key) const {
    const auto* value = at(key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
  }
  // Rounded half away from zero, saturated at the type's ends.
  [[nodiscard]] std::optional<std::int32_t> rounded(std::string_view key, double scale = 1.0) const {
    // The scale is applied before rounding, so a fraction keeps its precision: 0.256 with scale
    // 100 becomes 25.6 and then 26.
    const auto value = number(key);
    if (!value) return std::nullopt;
    const double out = std::round(*value * scale);
    // std::clamp lets NaN through, and casting NaN to an integer is undefined.
    if (std::isnan(out)) return 0;
    // Both int32 limits are exact as doubles, so the clamped value fits the cast: 3e9 becomes
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp(out, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
  }
  [[nodiscard]] float real(std::string_view key, float fallback) const {
    const auto value = number(key);
    return value ? static_cast<float>(*value) : fallback;
  }
  // Only a JSON true counts; the number 1 or the string "true" reads as false.
  [[nodiscard]] bool flag(std::string_view key) const {
    const auto* value = at(key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
  }
};

// The selection must not be empty, since front() is taken unchecked. An empty name picks the whole
// record, and a name that is not found gives an empty Section that yields defaults.
Section section_of(const SelectionState& selection, std::string_view name) {
  const auto& ui = selection.items.front().ui;
  if (name.empty()) return Section{&ui};
  if (!ui.is_object()) return {};
  const auto found = ui.find(std::string(name));
  return found == ui.end() ? Section{} : Section{&*found};
}

// Compares the entity type alone. An item that merely lists the type among its capabilities does
// not match, unlike in one_of_kind.
bool single_of_type(const SelectionState& selection, std::string_view type) {
  return selection.items.size() == 1 && selection.items.front().entity_type == type;
}

// The kind may be the item's own type or one of its capabilities, so an element of another type
// that has the "shape" capability still gets the shape popups.
bool one_of_kind(const SelectionState& selection, std::string_view kind) {
  if (selection.items.size() != 1) return false;
  const auto& item = selection.items.front();
  return item.entity_type == kind || std::ranges::find(item.capabilities, kind) != item.capabilities.end();
}

// The ink or line kind of a single selected element and the plugin key its values stand under.
std::optional<std::pair<std::string_view, std::string_view>> draw_kind(const SelectionState& selection) {
  if (selection.items.size() != 1) return std::nullopt;
  // The first of each pair is compared with the entity type and the second names the section to
  // read. They differ for the pen, whose values stand under "pen-element". The views point at
  // string literals, so they stay valid after the return.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kKinds{
      {{"line", "line"}, {"pen", "pen-element"}, {"highlighter", "highlighter"}, {"freedraw", "freedraw"}}};
  for (const auto& kind : kKinds)
    if (selection.items.front().entity_type == kind.first) return kind;
  return std::nullopt;
}

Toggle toggle(std::string_view value, std::string_view label, bool active) {
  return Toggle{std::string(value), std::string(label), active};
}

// A row of choices of one value, the current one active.
ToggleRow choices(std::string_view tag, std::initializer_list<std::string_view> values, std::string_view current) {
  // Each value doubles as its own label. When the current value is none of those listed, no toggle
  // in the row is active.
  ToggleRow row{std::string(tag), {}};
  for (const auto value : values) row.toggles.push_back(toggle(value, value, value == current));
  return row;
}

// The value is passed on as it is, together with its range and the position worked out from both.
// Callers that need it inside the range clamp it beforehand.
Slider slider(std::string_view label, std::int32_t value, tool_popups::SliderRange range, std::string_view tag) {
  return Slider{std::string(label), value, range.min, range.max, tool_popups::slider_position(value, range),
                std::string(tag)};
}

// The vector holds views of the palette's entries, not copies, so the palette has to outlive the
// Body that is built from it.
template <class Palette>
ColorChoice colors_of(const Palette& palette, std::string current, std::string_view tag) {
  return ColorChoice{std::vector<std::string_view>(palette.begin(), palette.end()), std::move(current),
                     std::string(tag)};
}

Body named(std::string_view key, std::string_view title = "", std::int32_t padding = 10) {
  Body body;
  body.key = key;
  body.title = title;
  body.padding = padding;
  return body;
}

// The bound is inclusive and absolute. A NaN value is near nothing, so it leaves every preset
// inactive.
bool near(float value, float target, float within) { return std::fabs(value - target) <= within; }

// The menu items are built from an id and a label only, so the current one is marked inside the
// label text.
std::string bulleted(std::string_view label, bool current) {
  return current ? fmt::format("● {}", label) : std::string(label);
}

// Shared by shape outlines, lines and the pen; the highlighter has its own wider range.
constexpr tool_popups::SliderRange kStrokeWidth{1, 20};
constexpr tool_popups::SliderRange kHighlighterWidth{4, 40};

// Handles "font" and the "text-" keys listed below; another key with that prefix gives nothing.
std::optional<Body> text_body(const SelectionState& selection, std::string_view key, const Inputs& inputs) {
  const auto text = section_of(selection, "text");
  auto body = named(key);
  if (key == "text-deco") {
    // The flags are independent, so several toggles can be active at once. Each value is also the
    // name of the flag read from the section.
    ToggleRow row{"SelTextFormat", {}};
    for (const auto& [value, label] : {std::pair{"bold", "B"}, {"italic", "I"}, {"underline", "U"},
                                       {"strikethrough", "S"}, {"error", "~"}})
      row.toggles.push_back(toggle(value, label, text.flag(value)));
    body.rows.push_back(std::move(row));
  } else if (key == "text-halign") {
    body.rows.push_back(choices("SelTextAlign", {"left", "center", "right"}, text.text("alignment", "left")));
  } else if (key == "text-valign") {
    body.rows.push_back(choices("SelTextValign", {"top", "middle", "bottom"}, text.text("verticalAlign", "top")));
  } else if (key == "text-rotation") {
    // The rotation is stored in radians while the toggles speak of degrees: -1.5708 activates
    // "-90". The tolerance of 0.01 is about 0.57 degrees, and an angle such as 0.5 leaves all
    // three inactive.
    constexpr float kQuarter = std::numbers::pi_v<float> / 2.0F;
    const float rotation = text.real("textRotation", 0.0F);
    body.rows.push_back(ToggleRow{"SelTextRotation",
                                  {toggle("0", "0", near(rotation, 0.0F, 0.01F)),
                                   toggle("-90", "-90", near(rotation, -kQuarter, 0.01F)),
                                   toggle("90", "90", near(rotation, kQuarter, 0.01F))}});
  } else if (key == "text-lh") {
    // The presets lie at least 0.3 apart and the tolerance is 0.05, so at most one is active. A
    // height of 1.22 activates "1.2", and 1.35 activates none.
    const float height = text.real("lineHeight", 1.2F);
    body.rows.push_back(ToggleRow{"SelLhPreset",
                                  {toggle("1.2", "1.2", near(height, 1.2F, 0.05F)),
                                   toggle("1.5", "1.5", near(height, 1.5F, 0.05F)),
                                   toggle("2.0", "2.0", near(height, 2.0F, 0.05F))}});
    // The text in the field is the one the caller passes in, not the height stored in the item.
    body.input = inputs.lh_input;
  } else if (key == "text-color") {
    // The fallback stands in only when no string is stored; a stored colour that is not in the
    // palette is passed on unchanged.
    body.colors = colors_of(kTextPalette, text.text("color", "#333333"), "SelTextColor");
  } else if (key == "text-bg") {
    body.colors = colors_of(kTextPalette, text.text("bgColor", "none"), "SelTextBg");
  } else if (key == "text-fill") {
    body.colors = colors_of(kTextPalette, text.text("fillColor", "none"), "SelTextFill");
  } else if (key == "font") {
    // The font list marks the current id with a bullet, so an item without a font id shows roboto
    // as current.
    const auto current = text.text("fontId", "roboto");
    body.padding = 6;
    body.item_tag = "SelFont";
    for (const auto id : kFontIds) {
      auto label = bulleted(kit::font_label(id), id == current);
      // An empty std::function throws when called, so it is tested first. The suffix is added to
      // the bulleted label, so the current font keeps its mark while it loads.
      if (inputs.font_loading && inputs.font_loading(id)) label = fmt::format("{}  · загрузка…", label);
      body.items.push_back(MenuItem{std::string(id), std::move(label)});
    }
  } else {
    return std::nullopt;
  }
  return body;
}

// Serves frames as well as shapes, since both read their values from the "shape" section.
std::optional<Body> shape_body(const SelectionState& selection, std::string_view key) {
  const auto shape = section_of(selection, "shape");
  // These opacities are stored as percentages already and need no scale, unlike the highlighter's
  // in draw_body. A missing one means fully opaque, 100.
  const auto percent = [&](std::string_view field) { return shape.rounded(field).value_or(100); };
  auto body = named(key);
  if (key == "stroke") {
    body.title = "Обводка";
    body.rows.push_back(
        choices("SelStrokeStyle", {"solid", "dashed", "dotted"}, shape.text("strokeStyle", "solid")));
    // The default is 2. A stored width outside the slider is shown at its nearest end, so 0 gives
    // 1 and 35 gives 20.
    const auto width = std::clamp(shape.rounded("strokeWidth").value_or(2), kStrokeWidth.min, kStrokeWidth.max);
    body.sliders.push_back(slider("Толщина", width, kStrokeWidth, "SelStrokeWidth"));
    body.sliders.push_back(slider("Прозрачность", percent("strokeOpacity"), tool_popups::kPercent, "SelStrokeOpacity"));
    body.colors = colors_of(kStrokePalette, shape.text("strokeColor", "none"), "SelStrokeColor");
  } else if (key == "fill") {
    body.title = "Заливка";
    body.sliders.push_back(slider("Прозрачность", percent("fillOpacity"), tool_popups::kPercent, "SelFillOpacity"));
    body.colors = colors_of(kFillPalette, shape.text("fillColor", "none"), "SelFillColor");
  } else if (key == "title-color") {
    body.title = "Цвет заголовка";
    body.colors = colors_of(kFrameTitlePalette, shape.text("titleColor", "#666666"), "SelTitleColor");
  } else if (key == "title-fill") {
    body.title = "Заливка заголовка";
    body.sliders.push_back(
        slider("Прозрачность", percent("titleFillOpacity"), tool_popups::kPercent, "SelTitleFillOpacity"));
    body.colors = colors_of(kFillPalette, shape.text("titleFillColor", "none"), "SelTitleFillColor");
  } else {
    return std::nullopt;
  }
  return body;
}

// The key has to fit the selected element. The line keys need a line, and an ink key must equal
// the element's own type, so "pen" gives nothing while a highlighter is selected.
std::optional<Body> draw_body(const SelectionState& selection, std::string_view key) {
  const auto kind = draw_kind(selection);
  if (!kind) return std::nullopt;
  const auto draw = section_of(selection, kind->second);
  const auto color = draw.text("color", "#1f1f1f");
  // The default depends on the kind, 20 for the highlighter and 3 for the rest. Only the lower
  // bound is set here; each slider applies its own range below.
  const auto thickness = std::max(draw.rounded("thickness").value_or(kind->first == "highlighter" ? 20 : 3), 1);
  auto body = named(key);
  const bool line = kind->first == "line";
  if (key == "line-arrow" && line) {
    const auto arrow = draw.text("arrow", "none");
    body.rows.push_back(choices("SelLineArrow", {"none", "start", "end", "both"}, arrow));
    // The head's style means nothing without an arrow, so its row appears only once one is set.
    if (arrow != "none")
      body.rows.push_back(choices("SelLineArrowStyle",
                                  {"triangle", "angle", "stealth", "diamond", "circle", "triangleThin"},
                                  draw.text("arrowStyle", "triangle")));
  } else if (key == "line-style" && line) {
    // Only the upper end needs a limit, because thickness is already at least 1, the lower end of
    // this range.
    body.sliders.push_back(slider("Толщина", std::min(thickness, kStrokeWidth.max), kStrokeWidth, "SelDrawThickness"));
    body.rows.push_back(choices("SelLineType", {"straight", "elbow", "curved"}, draw.text("lineType", "straight")));
    body.rows.push_back(
        choices("SelDrawPattern", {"solid", "dashed", "wavy", "dotted"}, draw.text("pattern", "solid")));
    body.rows.push_back(choices("SelLineJoint", {"sharp", "rounded"}, draw.text("joint", "sharp")));
  } else if (key == "line-color" && line) {
    body.colors = colors_of(kLinePalette, color, "SelDrawColor");
  } else if (key == kind->first && !line) {
    const bool highlighter = key == "highlighter";
    body.title = highlighter ? "Маркер" : key == "pen" ? "Перо" : "Кисть";
    // The range follows the tool: a stored thickness of 2 shows as 2 for the pen but as 4 for the
    // highlighter.
    const auto range = highlighter ? kHighlighterWidth : kStrokeWidth;
    // A freedraw element offers colours only, without a thickness slider.
    if (key != "freedraw")
      body.sliders.push_back(slider("Толщина", std::clamp(thickness, range.min, range.max), range, "SelDrawThickness"));
    if (highlighter) {
      // The opacity is stored as a fraction, so 0.4 is shown as 40. The default of 40 is applied
      // after the scaling and is therefore a percentage, and the clamp turns a stored 1.7 into
      // 100.
      const auto opacity = std::clamp(draw.rounded("opacity", 100.0).value_or(40), 0, 100);
      body.sliders.push_back(slider("Прозрачность", opacity, tool_popups::kPercent, "SelDrawOpacity"));
      body.colors = colors_of(tool_popups::kHighlighterPalette, color, "SelDrawColor");
    } else {
      body.colors = colors_of(tool_popups::kInkPalette, color, "SelDrawColor");
    }
  } else {
    return std::nullopt;
  }
  return body;
}

// The second branch takes every key other than "mm-shape", so the caller must pass only the two
// mindmap keys.
std::optional<Body> mindmap_body(const SelectionState& selection, std::string_view key) {
  const auto mindmap = section_of(selection, "mindmap");
  auto body = named(key);
  if (key == "mm-shape") {
    body.title = "Форма узла";
    // An empty shape counts as missing here and shows as "rounded".
    const auto current = mindmap.text("shape", "rounded", true);
    ToggleRow row{"SelMindmapShape", {}};
    for (const auto& [value, label] : {std::pair{"rounded", "Скруглённый"}, {"rect", "Прямоугольник"},
                                       {"square", "Квадрат"}, {"none", "Без рамки"}})
      row.toggles.push_back(toggle(value, label, value == current));
    body.rows.push_back(std::move(row));
  } else {
    body.title = "Цвет ветви";
    const auto current = mindmap.text("branchColor", "#7C5CFF", true);
    // Five to a row.
    for (std::size_t start = 0; start < kBranchPalette.size(); start += 5) {
      ToggleRow row{"SelMindmapBranchColor", {}};
      // The bound keeps the last row short when the palette is no multiple of five: twelve colours
      // would give rows of 5, 5 and 2. Letter case is ignored, so a stored "#7c5cff" still
      // activates "#7C5CFF".
      for (std::size_t i = start; i < std::min(start + 5, kBranchPalette.size()); ++i)
        row.toggles.push_back(
            toggle(kBranchPalette[i], kBranchPalette[i], colors::same_ignoring_case(kBranchPalette[i], current)));
      body.rows.push_back(std::move(row));
    }
  }
  return body;
}

// As in mindmap_body, the second branch takes any other key, so the caller lets only the two
// layout keys in.
std::optional<Body> layout_body(const SelectionState& selection, std::string_view key) {
  const auto layout = section_of(selection, "layout");
  // The sort order is an object nested in the layout section. When it is absent the pointer is
  // null, and the Section around it yields defaults: key "manual" and ascending.
  const auto* sort = layout.at("sort");
  const Section order{sort};
  auto body = named(key, "", 6);
  if (key == "layout-sort") {
    const auto current = order.text("key", "manual", true);
    body.item_tag = "SelLayoutSort";
    if (const auto* keys = layout.at("availableSortKeys"); keys != nullptr && keys->is_array())
      for (const auto& entry : *keys) {
        const Section pair{&entry};
        const auto id = pair.text("key", "", true);
        // An entry without a usable key could not be chosen, so it is left out. One without a
        // label shows its key instead.
        if (id.empty()) continue;
        body.items.push_back(MenuItem{id, bulleted(pair.text("label", id), id == current)});
      }
    // Used when the item lists no sort keys, and also when none of its listed entries had a usable
    // key, so the menu is never empty.
    if (body.items.empty())
      for (const auto& [id, label] : {std::pair{"manual", "Manual"}, {"added_to_layout", "Added To Layout"}})
        body.items.push_back(MenuItem{id, bulleted(label, id == current)});
  } else {
    // Anything but exactly "desc" counts as ascending, so one of the two items always carries the
    // bullet.
    const bool descending = order.text("direction", "") == "desc";
    body.item_tag = "SelLayoutSortDir";
    body.items = {MenuItem{"asc", bulleted("Asc", !descending)}, MenuItem{"desc", bulleted("Desc", descending)}};
  }
  return body;
}

// The toggles here are commands rather than states, so none is shown active.
Body align_body(const SelectionState& selection) {
  auto body = named("align");
  const auto row = [](std::initializer_list<std::string_view> actions) {
    ToggleRow out{"SelAlign", {}};
    for (const auto action : actions) out.toggles.push_back(toggle(action, action, false));
    return out;
  };
  body.rows = {row({"left", "center-h", "right"}), row({"top", "center-v", "bottom"})};
  // Distributing evens out the gaps between elements, which takes at least three of them.
  if (selection.items.size() > 2) body.rows.push_back(row({"distribute-h", "distribute-v"}));
  return body;
}

// substr shortens its count to the text it has, so a key shorter than the prefix compares unequal
// and does not throw.
bool starts_with(std::string_view key, std::string_view prefix) { return key.substr(0, prefix.size()) == prefix; }

}  // namespace

// The order of the tests matters only at the end: every key not claimed by a family above falls to
// draw_body, which rejects those it does not know.
std::optional<Body> subpopup_body(const SelectionState& selection, std::string_view key, const Inputs& inputs) {
  // Has to come first, since the builders read the first item without checking that there is one.
  if (selection.items.empty()) return std::nullopt;
  if (starts_with(key, "text-") || key == "font")
    return selection.shows_text() ? text_body(selection, key, inputs) : std::nullopt;
  if (key == "stroke" || key == "fill" || key == "title-color" || key == "title-fill")
    return one_of_kind(selection, "shape") || one_of_kind(selection, "frame") ? shape_body(selection, key)
                                                                              : std::nullopt;
  if (key == "tc-color") {
    if (!single_of_type(selection, "task-card")) return std::nullopt;
    auto body = named("tc-color", "Цвет");
    body.colors = colors_of(kTaskCardPalette, section_of(selection, "").text("color", "#4C6FFF", true),
                            "SelTaskCardColor");
    return body;
  }
  if (key == "mm-shape" || key == "mm-color")
    return single_of_type(selection, "mindmap-node") ? mindmap_body(selection, key) : std::nullopt;
  // Aligning needs something to align with, so a single item gets no popup.
  if (key == "align") return selection.items.size() > 1 ? std::optional(align_body(selection)) : std::nullopt;
  if (key == "layout-sort" || key == "layout-dir")
    return one_of_kind(selection, "layout") ? layout_body(selection, key) : std::nullopt;
  return draw_body(selection, key);
}

// Takes the selection and the typed line height from the app state; without a current selection
// there is no body.
std::optional<Body> subpopup_body(const App& app, std::string_view key,
                                  std::function<bool(std::string_view)> font_loading) {
  if (!app.selection.current) return std::nullopt;
  return subpopup_body(*app.selection.current, key, Inputs{app.selection.line_height_input, std::move(font_loading)});
}

// The text shown is the one being typed, while the flag tells whether the item has a link already.
// A missing url and an empty one both count as no link.
std::optional<LinkEditor> link_editor(const SelectionState& selection, std::string_view input) {
  if (selection.items.size() != 1) return std::nullopt;
  const auto link = section_of(selection, "link");
  return LinkEditor{std::string(input), !link.text("url", "").empty()};
}

}  // namespace varkel_shell::subpopups
