#pragma once
// The board's shared countdown: its model, the seconds it shows, and what the overlay draws of
// it. Times are the shell's milliseconds since the epoch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_shell {

enum class TimerStatus : std::uint8_t { Stopped = 0, Running = 1, Paused = 2 };

struct Timer {
  // End instant of a running countdown.
  std::optional<double> ends_at;
  std::int64_t duration_sec = 300;
  // Seconds left while stopped or paused.
  std::int64_t remaining_sec = 300;
  // Raised on every local change, so that the newest state wins among the participants.
  double rev = 0.0;
  bool shown = false;
  TimerStatus status = TimerStatus::Stopped;
  friend bool operator==(const Timer&, const Timer&) = default;
};

// Seconds left, never negative: while running, rounded up from the end instant (an absent end
// counts as 0, NaN as 0, beyond the 64-bit range its maximum); else `remaining_sec`.
[[nodiscard]] std::int64_t live_remaining(const Timer& timer, double now_ms);
// A revision newer than every earlier one, even within one millisecond.
void bump_rev(Timer& timer, double now_ms);
// Stopped at its full duration.
void stop(Timer& timer, double now_ms);

// The longest countdown; one set while stopped is at least `kMinTimerSec`.
inline constexpr std::int64_t kMaxTimerSec = 5999;
inline constexpr std::int64_t kMinTimerSec = 30;

// Started, paused or resumed; the caller bumps the revision.
void start_pause(Timer& timer, double now_ms);
// Seconds added (or taken, for a negative delta) in each state's limits; a running end never
// moves into the past.
void adjust(Timer& timer, std::int64_t delta_sec, double now_ms);
// A new duration, which also stops a running or paused countdown.
void set_duration(Timer& timer, std::int64_t seconds);
// Another user's state, taken when it is newer: its numbers kept within the timer's limits, and
// revisions that are not finite or lie more than a day ahead refused (they would outrank every
// later change). A running or paused state shows the panel. True when taken.
bool apply_received(Timer& timer, const varkel_base::json::Json& state, double now_ms);
// A running countdown that reached zero is stopped; true when it just ended.
bool end_when_over(Timer& timer, double now_ms);

// The overlay's controls, in the row's order for each state.
enum class TimerControl : std::uint8_t {
  Minus,
  Label,
  Plus,
  Divider,
  Chip10Min,
  Chip5Min,
  Chip3Min,
  Add30Sec,
  Add1Min,
  Add5Min,
  Stop,
  StartPause,
  Close,
};

struct TimerView {
  std::string label;
  // The last ten seconds of a running countdown: the label red, the progress blinking.
  bool warning = false;
  std::vector<TimerControl> controls;
  // Width weights of the progress fill and the space after it.
  std::uint32_t fill_weight = 1;
  std::uint32_t rest_weight = 1000;
  float fill_alpha = 0.8f;
};

[[nodiscard]] TimerView timer_view(const Timer& timer, double now_ms);

}  // namespace varkel_shell
