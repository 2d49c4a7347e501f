#pragma once
// Countdowns show whole seconds rounded up; a time from another user can be any number.
#include <cmath>
#include <cstdint>
#include <limits>

namespace varkel_shell {

// Rounded up and saturated into 64 bits; NaN is 0.
[[nodiscard]] inline std::int64_t ceil_saturating(double value) {
  if (std::isnan(value)) return 0;
  const double up = std::ceil(value);
  // 2^63 is the first double beyond the range.
  if (up >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (up <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(up);
}

}  // namespace varkel_shell
