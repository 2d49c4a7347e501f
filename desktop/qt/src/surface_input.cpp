#include <varkel_desktop_qt/surface_input.hpp>

#include <cmath>
#include <limits>

namespace varkel_desktop_qt::surface_input {

namespace {

std::uint32_t physical_side(double logical, double scale_factor) {
  const double side = std::round(logical * scale_factor);
  if (!(side >= 1.0)) return 1;  // not-a-number too
  if (side >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(side);
}

}  // namespace

std::array<std::uint32_t, 2> physical_size(double width, double height, double scale_factor) {
  return {physical_side(width, scale_factor), physical_side(height, scale_factor)};
}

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

std::array<float, 2> wheel_pixels(std::optional<std::array<float, 2>> pixels, std::array<float, 2> lines) {
  if (pixels) return {-(*pixels)[0], -(*pixels)[1]};
  constexpr float kPixelsPerLine = -40.0f;
  return {lines[0] * kPixelsPerLine, lines[1] * kPixelsPerLine};
}

}  // namespace varkel_desktop_qt::surface_input
