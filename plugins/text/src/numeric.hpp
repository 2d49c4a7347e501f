#pragma once
// Number rules shared by the text library: min and max that ignore a NaN operand, and
// float-to-integer conversions that saturate (NaN gives 0).
#include <cmath>
#include <concepts>
#include <limits>

namespace varkel_plugin_text::numeric {

// The other operand when one is NaN.
template <std::floating_point F>
[[nodiscard]] F min_of(F a, F b) {
  return std::fmin(a, b);
}
template <std::floating_point F>
[[nodiscard]] F max_of(F a, F b) {
  return std::fmax(a, b);
}

// Toward zero, clamped to the integer's range; NaN gives 0.
template <std::integral I>
[[nodiscard]] I saturate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (value >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(value);
}

// A double narrowed to single precision; beyond the float range it becomes an infinity.
[[nodiscard]] inline float narrow(double value) {
  if (value > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (value < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace varkel_plugin_text::numeric
