#include <varkel_shell/timer.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "rounding.hpp"

namespace varkel_shell {

namespace {

constexpr std::int64_t kWarningSeconds = 10;
constexpr double kBlinkMs = 600.0;

}  // namespace

std::int64_t live_remaining(const Timer& timer, double now_ms) {
  const std::int64_t seconds = timer.status == TimerStatus::Running
                                   ? ceil_saturating((timer.ends_at.value_or(0.0) - now_ms) / 1000.0)
                                   : timer.remaining_sec;
  return std::max<std::int64_t>(seconds, 0);
}

void bump_rev(Timer& timer, double now_ms) {
  const double next = std::max(now_ms, timer.rev + 1.0);
  timer.rev = std::isnan(next) || std::isnan(timer.rev) ? now_ms : next;
}

void stop(Timer& timer, double now_ms) {
  timer.status = TimerStatus::Stopped;
  timer.remaining_sec = timer.duration_sec;
  timer.ends_at.reset();
  bump_rev(timer, now_ms);
}

TimerView timer_view(const Timer& timer, double now_ms) {
  using enum TimerControl;
  const std::int64_t r = live_remaining(timer, now_ms);
  TimerView view;
  view.label = fmt::format("{:02}:{:02}", r / 60, r % 60);
  view.warning = timer.status == TimerStatus::Running && r >= 1 && r <= kWarningSeconds;
  switch (timer.status) {
    case TimerStatus::Stopped:
      view.controls = {Minus, Label, Plus, Divider, Chip10Min, Chip5Min, Chip3Min, StartPause};
      break;
    case TimerStatus::Paused:
      view.controls = {Minus, Label, Plus, Divider, Stop, StartPause};
      break;
    case TimerStatus::Running:
      view.controls = {Label, Divider, Add30Sec, Add1Min, Add5Min, Stop, StartPause};
      break;
  }
  view.controls.push_back(Close);
  std::uint32_t p = 0;
  if (timer.status != TimerStatus::Stopped && timer.duration_sec >= 1) {
    const double share = std::min(static_cast<double>(r) / static_cast<double>(timer.duration_sec), 1.0);
    p = static_cast<std::uint32_t>(std::clamp(std::round(share * 1000.0), 0.0, 65535.0));
  }
  view.fill_weight = std::max<std::uint32_t>(p, 1);
  view.rest_weight = std::max<std::uint32_t>(1000 - std::min<std::uint32_t>(p, 1000), 1);
  if (view.warning) view.fill_alpha = static_cast<std::int64_t>(std::floor(now_ms / kBlinkMs)) % 2 == 0 ? 0.85f : 0.3f;
  return view;
}

}  // namespace varkel_shell
