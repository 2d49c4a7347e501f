#pragma once
// Board input as the application hands it to the render host. Positions are widget
// pixels; buttons and key codes follow the W3C UI Events `button`, `buttons`, `code` and
// `key` attributes.
#include <cstdint>
#include <string>
#include <variant>

namespace varkel_core::input {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;  // the command key
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerKind : std::uint8_t { Down = 0, Up = 1, Move = 2, Cancel = 3 };

struct Pointer {
  float x = 0.0f;
  float y = 0.0f;
  float pressure = 0.5f;
  std::uint32_t pointer_id = 1;
  // 0 main, 1 middle, 2 secondary, 3 back, 4 forward.
  std::uint16_t button = 0;
  // Mask of held buttons: 1 main, 2 secondary, 4 middle.
  std::uint16_t buttons = 0;
  // 1 to 3: single, double and triple clicks.
  std::uint8_t click_count = 1;
  PointerKind kind = PointerKind::Down;
  Modifiers modifiers;
  bool is_primary = true;
};

struct Wheel {
  float x = 0.0f;
  float y = 0.0f;
  float delta_x = 0.0f;
  float delta_y = 0.0f;
  Modifiers modifiers;
};

struct Key {
  std::string code;  // "KeyV", "Digit1", "Escape", "ArrowLeft"
  std::string key;   // " " for the space bar
  bool released = false;
  bool repeat = false;
  Modifiers modifiers;
};

using InputEvent = std::variant<Pointer, Wheel, Key>;

// The buttons whose drag moves the view rather than reaching a tool: the middle one, as on
// every whiteboard, and the secondary; by code, and by their bits in the mask of held buttons.
[[nodiscard]] constexpr bool pans_view(std::uint16_t button) { return button == 1 || button == 2; }
inline constexpr std::uint16_t kPanningButtons = 2 | 4;

}  // namespace varkel_core::input
