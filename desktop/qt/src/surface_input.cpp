/*
 * Turns Qt input into the terms of a web page: key code names, button numbers, scroll distances
 * and sizes in physical pixels. It also chooses the shell message for an editing shortcut, using
 * the same code names that the key lookup produces. Nothing is kept between calls, so the caller
 * stores the modifier state and passes it in again with the next key.
 */
#include <varkel_desktop_qt/surface_input.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <QtCore/qnamespace.h>

namespace varkel_desktop_qt::surface_input {

namespace {

// Rounds to a whole pixel and keeps the result within 1 and the 32-bit maximum: 101 at a scale of
// 1.5 is 151.5 and gives 152, while zero or a negative side gives 1.
std::uint32_t physical_side(double logical, double scale_factor) {
  const double side = std::round(logical * scale_factor);
  if (!(side >= 1.0)) return 1;  // not-a-number too
  // This test must come before the cast, since converting a double too large for the target type
  // is undefined behaviour.
  if (side >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(side);
}

// X11 key codes (evdev + 8) of the letter and digit rows, in row order.
constexpr std::array<std::pair<std::uint32_t, char>, 36> kScanCodes{{
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'}, {18, '9'}, {19, '0'},
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'}, {33, 'P'},
    {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'},
    {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
}};

std::string letter_or_digit(char c) { return c >= '0' && c <= '9' ? std::string("Digit") + c : std::string("Key") + c; }

constexpr std::pair<int, std::string_view> kNamedKeys[] = {
    {Qt::Key_Backspace, "Backspace"}, {Qt::Key_Delete, "Delete"},     {Qt::Key_Return, "Enter"},
    {Qt::Key_Enter, "Enter"},         {Qt::Key_Tab, "Tab"},           {Qt::Key_Backtab, "Tab"},
    {Qt::Key_Escape, "Escape"},       {Qt::Key_Space, "Space"},       {Qt::Key_Left, "ArrowLeft"},
    {Qt::Key_Right, "ArrowRight"},    {Qt::Key_Up, "ArrowUp"},        {Qt::Key_Down, "ArrowDown"},
    {Qt::Key_Home, "Home"},           {Qt::Key_End, "End"},           {Qt::Key_PageUp, "PageUp"},
    {Qt::Key_PageDown, "PageDown"},   {Qt::Key_Insert, "Insert"},     {Qt::Key_Shift, "ShiftLeft"},
    {Qt::Key_Control, "ControlLeft"}, {Qt::Key_Alt, "AltLeft"},       {Qt::Key_Meta, "MetaLeft"},
    {Qt::Key_Minus, "Minus"},         {Qt::Key_Equal, "Equal"},       {Qt::Key_BracketLeft, "BracketLeft"},
    {Qt::Key_BracketRight, "BracketRight"}, {Qt::Key_Backslash, "Backslash"}, {Qt::Key_Semicolon, "Semicolon"},
    {Qt::Key_Apostrophe, "Quote"},    {Qt::Key_Comma, "Comma"},       {Qt::Key_Period, "Period"},
    {Qt::Key_Slash, "Slash"},         {Qt::Key_QuoteLeft, "Backquote"}, {Qt::Key_F1, "F1"},
    {Qt::Key_F2, "F2"},               {Qt::Key_F3, "F3"},             {Qt::Key_F4, "F4"},
    {Qt::Key_F5, "F5"},               {Qt::Key_F6, "F6"},             {Qt::Key_F7, "F7"},
    {Qt::Key_F8, "F8"},               {Qt::Key_F9, "F9"},             {Qt::Key_F10, "F10"},
    {Qt::Key_F11, "F11"},             {Qt::Key_F12, "F12"},
};

}  // namespace

// The physical position wins over the layout: scan code 24 gives "KeyQ" even where the layout
// types another letter there. The Qt key only decides for scan codes outside the table, and a key
// found in neither gives an empty string.
std::string key_code(int qt_key, std::uint32_t scan_code) {
  for (const auto& [code, character] : kScanCodes) {
    if (code == scan_code) return letter_or_digit(character);
  }
  // Qt numbers its letter keys in sequence, so Key_C is 2 past Key_A and becomes 'C', then "KeyC".
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return letter_or_digit(static_cast<char>('A' + (qt_key - Qt::Key_A)));
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return letter_or_digit(static_cast<char>('0' + (qt_key - Qt::Key_0)));
  for (const auto& [key, name] : kNamedKeys) {
    if (key == qt_key) return std::string(name);
  }
  return {};
}

// Works on a copy and returns it; a key that is not a modifier hands the state back unchanged.
Held held_after_key(Held held, int qt_key, bool pressed) {
  switch (qt_key) {
    case Qt::Key_Shift: held.shift = pressed; break;
    case Qt::Key_Control: held.ctrl = pressed; break;
    case Qt::Key_Alt: held.alt = pressed; break;
    case Qt::Key_Meta: held.meta = pressed; break;
    default: break;
  }
  return held;
}

std::array<std::uint32_t, 2> physical_size(double width, double height, double scale_factor) {
  return {physical_side(width, scale_factor), physical_side(height, scale_factor)};
}

// The first number is the DOM's button index and the second its bit in the DOM's buttons mask. The
// two orders differ: middle is index 1 but bit 4, right is index 2 and bit 2.
std::optional<Button> button(MouseButton which) {
  switch (which) {
    case MouseButton::Left: return Button{0, 1};
    case MouseButton::Right: return Button{2, 2};
    case MouseButton::Middle: return Button{1, 4};
    case MouseButton::Back:
    case MouseButton::Forward:
    case MouseButton::Other: return std::nullopt;
  }
  return std::nullopt;
}

// Exact pixel distances are preferred over lines. Both paths flip the sign, because Qt and web
// pages count scrolling in opposite directions: one line of +1 becomes -40 pixels.
std::array<float, 2> wheel_pixels(std::optional<std::array<float, 2>> pixels, std::array<float, 2> lines) {
  if (pixels) return {-(*pixels)[0], -(*pixels)[1]};
  constexpr float kPixelsPerLine = -40.0f;
  return {lines[0] * kPixelsPerLine, lines[1] * kPixelsPerLine};
}

std::optional<varkel_shell::Tag> command_key_message(std::string_view code, CommandContext context) {
  using varkel_shell::Tag;
  // Undo and redo are settled before the text check, so they give the same message inside and
  // outside a text edit.
  if (code == "KeyZ") return context.shift ? Tag::Redo : Tag::Undo;
  if (code == "KeyY") return Tag::Redo;
  if (context.text_editing) {
    if (code == "KeyC") return Tag::TextCopy;
    if (code == "KeyX") return Tag::TextCut;
    if (code == "KeyV") return Tag::TextPasteRequest;
    // Returning here keeps the selection shortcuts below from acting on the board's elements while
    // text is being edited.
    return std::nullopt;
  }
  if (code == "KeyC") return Tag::CopySelection;
  // A lone table cell takes the clipboard as text, though no text edit is open.
  if (code == "KeyV") return context.single_table_cell ? Tag::TextPasteRequest : Tag::PasteRequest;
  return std::nullopt;
}

}  // namespace varkel_desktop_qt::surface_input
