/*
 * Counts presses of button 0 that follow closely in place and time.
 */
#include <varkel_session/input_state.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_session::input_state {

std::uint8_t count_click(ClickState& clicks, varkel_core::input::PointerKind kind, std::uint16_t button, float x,
                         float y, double now_ms) {
  if (kind != varkel_core::input::PointerKind::Down || button != 0) return 1;
  const bool near = std::abs(x - clicks.x) <= kClickDistance && std::abs(y - clicks.y) <= kClickDistance;
  const bool soon = now_ms - clicks.time_ms <= kClickInterval;
  // Distance and time are measured from the press before, not the first, and the count stays at
  // kMaxClickCount once it gets there.
  const std::uint8_t count = clicks.count > 0 && near && soon ? std::min<std::uint8_t>(clicks.count + 1, kMaxClickCount) : 1;
  clicks = {now_ms, x, y, count};
  return count;
}

}  // namespace varkel_session::input_state
