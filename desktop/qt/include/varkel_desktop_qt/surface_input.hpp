#pragma once
// The board surface's rules apart from Qt's item: the drawing size in physical pixels, the
// pointer buttons as the board counts them, wheel steps as pixels, and keys by the web code
// names the board reads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_shell/message.hpp>

namespace varkel_desktop_qt::surface_input {

// The item's logical side times the scale factor: to the nearest integer, halves away from
// zero, at least 1, saturating.
[[nodiscard]] std::array<std::uint32_t, 2> physical_size(double width, double height, double scale_factor);

// A button as the board takes it: its code and its bit in the mask of held buttons.
struct Button {
  std::uint16_t code = 0;
  std::uint16_t bit = 0;
  friend bool operator==(const Button&, const Button&) = default;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// Left 0/1, right 2/2, middle 1/4; the others none, and the board ignores them.
[[nodiscard]] std::optional<Button> button(MouseButton which);

// A wheel step in pixels: lines times -40 when the device counts lines, pixels negated.
[[nodiscard]] std::array<float, 2> wheel_pixels(std::optional<std::array<float, 2>> pixels,
                                                std::array<float, 2> lines);

// The web code of a key ("KeyA", "Digit1", "Enter", "ArrowLeft", ...): letters and digits by
// the physical key when the X11 scan code names one (so a Cyrillic layout still gives "KeyC"),
// else by the Qt key; empty for a key the board has no name for.
[[nodiscard]] std::string key_code(int qt_key, std::uint32_t scan_code);

// Modifier flags as a key leaves them: a modifier key's own press or release counts at once,
// which the event's own flags may not show yet.
struct Held {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  friend bool operator==(const Held&, const Held&) = default;
};
[[nodiscard]] Held held_after_key(Held held, int qt_key, bool pressed);

// What the board's state makes of a key pressed with the command key.
struct CommandContext {
  bool shift = false;
  bool text_editing = false;
  bool single_table_cell = false;
};
// The application's message for a key pressed with the command key: Z undoes (redoes with
// Shift), Y redoes; while a text is edited C, X and V copy, cut and paste its text, else C
// copies the selection and V pastes elements, or text into the one selected table cell. None
// for other keys, which go to the board.
[[nodiscard]] std::optional<varkel_shell::Tag> command_key_message(std::string_view code, CommandContext context);

}  // namespace varkel_desktop_qt::surface_input
