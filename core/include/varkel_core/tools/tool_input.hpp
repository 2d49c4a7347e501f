#pragma once
// Board input as tools receive it, and the host's running picture of the input devices
// that is updated before each event reaches a tool.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <varkel_core/input.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/viewport.hpp>

namespace varkel_core::tools::tool_input {

using input::Modifiers;

// A button number as the W3C `button` attribute gives it.
enum class MouseButton : std::uint8_t { Left = 0, Middle = 1, Right = 2, Back = 3, Forward = 4 };
// Higher button numbers reach the tools but are never held in InputState.
inline constexpr std::uint16_t kLastMouseButton = 4;

// The only pointer type the host reports.
inline constexpr std::string_view kMousePointer = "mouse";

struct PointerDown {
  std::uint8_t click_count = 1;
  std::uint16_t button = 0;
  std::uint32_t pointer_id = 1;
  float pressure = 0.5f;
  Modifiers modifiers;
  float x = 0.0f;
  float y = 0.0f;
  std::string pointer_type{kMousePointer};
};
struct PointerUp {
  std::uint16_t button = 0;
  std::uint32_t pointer_id = 1;
  Modifiers modifiers;
  float x = 0.0f;
  float y = 0.0f;
  std::string pointer_type{kMousePointer};
};
struct PointerMove {
  std::uint16_t buttons = 0;
  std::uint32_t pointer_id = 1;
  float pressure = 0.5f;
  Modifiers modifiers;
  float x = 0.0f;
  float y = 0.0f;
  std::string pointer_type{kMousePointer};
};
struct PointerCancel {
  std::uint32_t pointer_id = 1;
};
// Wheel events reach tools as the board input gives them.
using Wheel = input::Wheel;
struct KeyDown {
  bool repeat = false;
  Modifiers modifiers;
  std::string key;
  std::string code;
};
struct KeyUp {
  Modifiers modifiers;
  std::string key;
  std::string code;
};

using RawInputEvent = std::variant<PointerDown, PointerUp, PointerMove, PointerCancel, Wheel, KeyDown, KeyUp>;

// Field for field; none for a pointer kind outside down, up, move and cancel.
[[nodiscard]] std::optional<RawInputEvent> to_raw_event(const input::InputEvent& event);

struct InputState {
  std::string pointer_type{kMousePointer};
  std::set<MouseButton> buttons;
  std::set<std::string, std::less<>> keys;
  // Widget pixels.
  Vec2 screen_position;
  // The same point in board units.
  Vec2 world_position;
  Vec2 camera_position;
  Vec2 viewport_size;
  Modifiers modifiers;
  float pressure = 0.0f;
  float zoom = 1.0f;
  // The preview's interactive stack is not empty.
  bool interactive = false;

  [[nodiscard]] bool is_left_pressed() const { return buttons.contains(MouseButton::Left); }
  // Folds one event in, then takes the camera: the world position of the pointer, the zoom,
  // the camera centre and the view size.
  void update(const RawInputEvent& event, const viewport::Viewport& camera);
};

}  // namespace varkel_core::tools::tool_input
