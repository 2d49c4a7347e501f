#pragma once
// The board surface's rules apart from Qt's item: the drawing size in physical pixels, the
// pointer buttons as the board counts them, and wheel steps as pixels.
#include <array>
#include <cstdint>
#include <optional>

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

}  // namespace varkel_desktop_qt::surface_input
