#pragma once
// A client's keyboard modifiers as the board surface last reported them, and the count of
// the main button's presses that make double and triple clicks.
#include <cstdint>

#include <varkel_core/input.hpp>

namespace varkel_session::input_state {

// Presses this close in place (on each axis) and time count as one click more.
inline constexpr float kClickDistance = 6.0f;
inline constexpr double kClickInterval = 450.0;
inline constexpr std::uint8_t kMaxClickCount = 3;

struct ClickState {
  double time_ms = 0.0;
  float x = 0.0f;
  float y = 0.0f;
  std::uint8_t count = 0;
};

struct InputState {
  varkel_core::input::Modifiers modifiers;
  ClickState clicks;
  // The buttons held at the last pointer event, as its `buttons`.
  std::uint16_t buttons = 0;
};

// The click count of a pointer event: a press of the main button counts on from the last
// one nearby and recent and becomes the last; every other event counts 1 and changes nothing.
[[nodiscard]] std::uint8_t count_click(ClickState& clicks, varkel_core::input::PointerKind kind, std::uint16_t button,
                                       float x, float y, double now_ms);

}  // namespace varkel_session::input_state
