/*
 * Runs the custom colour picker and sends its colour to the property whose menu is open. The
 * picker's state is held as hue, saturation and value, with hex text beside it for the input
 * field. Dragging or typing changes that state and applies the colour immediately; committing also
 * remembers it and closes the picker. A table keyed by menu name decides which update the colour
 * becomes, so the same messages serve shapes, text, drawings and task cards.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <varkel_shell/colors.hpp>
#include <varkel_shell/selection_edits.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

using varkel_base::json::Json;

// A colour menu: the property its colour goes to and where its current colour is read.
struct ColorTarget {
  std::string_view menu;
  void (*apply)(App&, BoardTasks&, const std::string&);
  std::string (*current)(const SelectionState&);
};

void shape_edit(App& app, BoardTasks& session, const char* key, const std::string& color) {
  sel_shape_update(app, session, Json{{key, color}});
}
void text_edit(App& app, BoardTasks& session, const char* name, const std::string& color) {
  sel_text_update(app, session, Json{{"format", name}, {"value", colors::text_color_value(color)}});
}
void draw_edit(App& app, BoardTasks& session, const std::string& color) {
  sel_draw_update(app, session, Json{{"color", color}});
}

// The menu strings must equal the names stored in app.selection.menu. A colour menu without a row
// here still opens the picker, but its colour is applied to nothing. The array size has to grow
// with a new row.
constexpr std::array<ColorTarget, 10> kTargets{{
    {"fill", [](App& a, BoardTasks& s, const std::string& c) { shape_edit(a, s, "fillColor", c); },
     [](const SelectionState& sel) { return sel.shape_ui().fill_color; }},
    {"stroke", [](App& a, BoardTasks& s, const std::string& c) { shape_edit(a, s, "strokeColor", c); },
     [](const SelectionState& sel) { return sel.shape_ui().stroke_color; }},
    {"text-color", [](App& a, BoardTasks& s, const std::string& c) { text_edit(a, s, "textColor", c); },
     [](const SelectionState& sel) { return sel.text_ui().color; }},
    {"text-bg", [](App& a, BoardTasks& s, const std::string& c) { text_edit(a, s, "bgColor", c); },
     [](const SelectionState& sel) { return sel.text_ui().bg_color; }},
    {"text-fill", [](App& a, BoardTasks& s, const std::string& c) { text_edit(a, s, "fillColor", c); },
     [](const SelectionState& sel) { return sel.text_ui().fill_color; }},
    {"line-color", draw_edit, [](const SelectionState& sel) { return sel.draw_ui("line").color; }},
    {"pen", draw_edit, [](const SelectionState& sel) { return sel.draw_ui("pen-element").color; }},
    {"highlighter", draw_edit, [](const SelectionState& sel) { return sel.draw_ui("highlighter").color; }},
    {"freedraw", draw_edit, [](const SelectionState& sel) { return sel.draw_ui("freedraw").color; }},
    {"tc-color",
     [](App& a, BoardTasks& s, const std::string& c) { sel_task_card_update(a, s, Json{{"color", c}}); },
     [](const SelectionState& sel) { return sel.task_card_ui().color; }},
}};

// Null when no menu is open or the open one has no row. The pointer refers to the static table, so
// it stays valid after the menu changes.
const ColorTarget* target_of(const App& app) {
  if (!app.selection.menu) return nullptr;
  const auto found = std::ranges::find(kTargets, std::string_view(*app.selection.menu), &ColorTarget::menu);
  return found == kTargets.end() ? nullptr : &*found;
}

constexpr std::string_view kStartColor = "#E91E63";

// Starts from the selection's current colour, or from kStartColor when there is no target, no
// selection or the colour is "none". Nothing is applied to the board by opening.
void open_picker(App& app) {
  std::string color(kStartColor);
  if (const auto* target = target_of(app); target != nullptr && app.selection.current) {
    if (auto current = target->current(*app.selection.current); current != "none") color = std::move(current);
  }
  // Covers a current colour that is not six-digit hex; the input is then written from the
  // fallback, so text and sliders agree.
  const colors::Hsv hsv = colors::hex_to_hsv(color).value_or(colors::Hsv{330.0F, 0.8F, 0.9F});
  app.colors.hue = hsv.hue;
  app.colors.saturation = hsv.saturation;
  app.colors.value = hsv.value;
  app.colors.hex_input = colors::hsv_to_hex(hsv.hue, hsv.saturation, hsv.value);
}

// The picker's colour shown in its input and applied at once.
void apply_picked(App& app, BoardTasks& session) {
  app.colors.hex_input = colors::hsv_to_hex(app.colors.hue, app.colors.saturation, app.colors.value);
  apply_sel_color(app, session, app.colors.hex_input);
}

// A dragged value lands in its range; not a number leaves the field as it was.
void set_unit(float& field, float value) {
  if (!std::isnan(value)) field = std::clamp(value, 0.0F, 1.0F);
}
// Wraps instead of clamping: 370 becomes 10 and -30 becomes 330. Infinity is refused too, as fmod
// would make it NaN.
void set_hue(float& field, float value) {
  if (std::isnan(value) || std::isinf(value)) return;
  const float wrapped = std::fmod(value, 360.0F);
  field = wrapped < 0.0F ? wrapped + 360.0F : wrapped;
  // A tiny negative such as -0.000001 plus 360 rounds to exactly 360 in a float, which is the same
  // hue as 0.
  if (field >= 360.0F) field = 0.0F;
}

}  // namespace

// Does nothing when no colour menu is open, so callers need not check first.
void apply_sel_color(App& app, BoardTasks& session, const std::string& color) {
  if (const auto* target = target_of(app)) target->apply(app, session, color);
}

// Puts the colour first and removes earlier copies regardless of letter case, keeping 12 at most:
// a thirteenth pushes out the oldest. The argument must not refer to an entry of the list itself,
// because erasing comes before the insert.
void remember_custom_color(App& app, const std::string& color) {
  const auto same = [&](const std::string& entry) {
    return std::ranges::equal(entry, color, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  std::erase_if(app.colors.custom, same);
  app.colors.custom.insert(app.colors.custom.begin(), color);
  if (app.colors.custom.size() > 12) app.colors.custom.resize(12);
}

Task save_prefs_task(std::string api_base, std::string token, std::vector<std::string> recent,
                     std::vector<std::string> custom) {
  // The completion message carries no result, so a failed save is not reported through it.
  return Task::call(SavePrefs{std::move(api_base), std::move(token), std::move(recent), std::move(custom),
                              [] { return Message::make<Tag::Tick>(); }});
}

namespace arms {

Task custom_colors(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::SelCustomToggle:
      app.colors.picker_open = !app.colors.picker_open;
      // Reseeded on every opening, so edits left from an earlier selection do not carry over.
      if (app.colors.picker_open) open_picker(app);
      return Task::none();
    case Tag::SelCustomInput: {
      // The typed text is kept exactly as entered. While it is incomplete, such as "#E91", the
      // sliders and the board keep the last valid colour.
      app.colors.hex_input = message.get<Tag::SelCustomInput>().value;
      if (const auto hsv = colors::hex_to_hsv(app.colors.hex_input)) {
        app.colors.hue = hsv->hue;
        app.colors.saturation = hsv->saturation;
        app.colors.value = hsv->value;
        apply_sel_color(app, session, colors::hsv_to_hex(hsv->hue, hsv->saturation, hsv->value));
      }
      return Task::none();
    }
    case Tag::SelCustomSv: {
      const auto sv = message.get<Tag::SelCustomSv>();
      // The hue is left alone: it survives a drag through grey or black, where a round trip
      // through hex would reset it to 0.
      set_unit(app.colors.saturation, sv.x);
      set_unit(app.colors.value, sv.y);
      apply_picked(app, session);
      return Task::none();
    }
    case Tag::SelCustomHue:
      set_hue(app.colors.hue, message.get<Tag::SelCustomHue>());
      apply_picked(app, session);
      return Task::none();
    case Tag::SelCustomCommit: {
      const auto hex = colors::normalize_hex(message.get<Tag::SelCustomCommit>().value);
      // A colour that cannot be read leaves the picker open and the lists unchanged.
      if (!hex) return Task::none();
      apply_sel_color(app, session, *hex);
      remember_custom_color(app, *hex);
      app.colors.picker_open = false;
      // Signed out, the colour is still remembered in the App, but not sent for saving.
      if (!app.sign_in.token) return Task::none();
      return save_prefs_task(app.config.api_base, *app.sign_in.token, app.colors.recent, app.colors.custom);
    }
    case Tag::ColorPrefsLoaded: {
      const auto& lists = message.get<Tag::ColorPrefsLoaded>();
      // Both lists are replaced, not merged, so colours remembered before this answer arrives are
      // dropped from memory.
      app.colors.recent = lists.recent;
      app.colors.custom = lists.custom;
      return Task::none();
    }
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace arms

}  // namespace varkel_shell
