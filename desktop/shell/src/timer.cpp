/*
 * Keeps a countdown and derives what its bar shows. While it runs, the truth is ends_at, an
 * absolute time in milliseconds; otherwise it is remaining_sec, and live_remaining reads whichever
 * applies. The clock is passed in by the caller. rev orders states between users: bump_rev raises
 * it, and apply_received accepts only a higher one. end_when_over turns a run that has reached
 * zero into a stop.
 */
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
// Twice the longest duration is enough to carry any value in range to either limit.
constexpr std::int64_t kMaxStepSec = 2 * kMaxTimerSec;
// Other users' clocks may run this far ahead of ours.
constexpr double kClockSkewMs = 24.0 * 60.0 * 60.0 * 1000.0;

}  // namespace

std::int64_t live_remaining(const Timer& timer, double now_ms) {
  // Rounding up keeps the last second visible until it has passed: 1400 ms left reads as 2. A
  // running timer without an end time counts from 0, so with a present-day clock it is over at
  // once.
  const std::int64_t seconds = timer.status == TimerStatus::Running
                                   ? ceil_saturating((timer.ends_at.value_or(0.0) - now_ms) / 1000.0)
                                   : timer.remaining_sec;
  return std::max<std::int64_t>(seconds, 0);
}

void bump_rev(Timer& timer, double now_ms) {
  // Rises even if our clock lags behind the last change: rev 5000 at time 4000 becomes 5001.
  const double next = std::max(now_ms, timer.rev + 1.0);
  timer.rev = std::isnan(next) || std::isnan(timer.rev) ? now_ms : next;
}

void stop(Timer& timer, double now_ms) {
  timer.status = TimerStatus::Stopped;
  timer.remaining_sec = timer.duration_sec;
  timer.ends_at.reset();
  bump_rev(timer, now_ms);
}

void start_pause(Timer& timer, double now_ms) {
  switch (timer.status) {
    case TimerStatus::Stopped:
      timer.ends_at = now_ms + static_cast<double>(timer.duration_sec) * 1000.0;
      timer.status = TimerStatus::Running;
      break;
    case TimerStatus::Running:
      // Must come first: live_remaining needs ends_at and the Running status, both of which change
      // below.
      timer.remaining_sec = live_remaining(timer, now_ms);
      timer.ends_at.reset();
      timer.status = TimerStatus::Paused;
      break;
    case TimerStatus::Paused:
      timer.ends_at = now_ms + static_cast<double>(live_remaining(timer, now_ms)) * 1000.0;
      timer.status = TimerStatus::Running;
      break;
  }
}

void adjust(Timer& timer, std::int64_t delta_sec, double now_ms) {
  // Any larger step saturates every limit alike; bounding it keeps the sums from overflowing.
  const std::int64_t delta = std::clamp(delta_sec, -kMaxStepSec, kMaxStepSec);
  // Both parts are bounded, so the sum stays within three times kMaxTimerSec and the clamps below
  // bring it into range.
  const auto plus = [delta](std::int64_t value) { return std::clamp(value, -kMaxTimerSec, kMaxTimerSec) + delta; };
  switch (timer.status) {
    case TimerStatus::Paused:
      // Remaining time may reach 0 while the duration stays at least 1, as timer_view divides by
      // it. With 20 of 300 seconds left, a step of -60 gives 0 of 240.
      timer.remaining_sec = std::clamp<std::int64_t>(plus(timer.remaining_sec), 0, kMaxTimerSec);
      timer.duration_sec = std::clamp<std::int64_t>(plus(timer.duration_sec), 1, kMaxTimerSec);
      break;
    case TimerStatus::Running:
      // Never earlier than now; taking off more than is left makes the timer due, and
      // end_when_over then stops it.
      timer.ends_at = std::max(timer.ends_at.value_or(now_ms) + static_cast<double>(delta) * 1000.0, now_ms);
      timer.duration_sec = std::clamp<std::int64_t>(plus(timer.duration_sec), 1, kMaxTimerSec);
      break;
    case TimerStatus::Stopped:
      timer.duration_sec = std::clamp<std::int64_t>(plus(timer.duration_sec), kMinTimerSec, kMaxTimerSec);
      timer.remaining_sec = timer.duration_sec;
      break;
  }
}

void set_duration(Timer& timer, std::int64_t seconds) {
  timer.duration_sec = timer.remaining_sec = std::clamp<std::int64_t>(seconds, kMinTimerSec, kMaxTimerSec);
  timer.status = TimerStatus::Stopped;
  timer.ends_at.reset();
}

bool apply_received(Timer& timer, const varkel_base::json::Json& state, double now_ms) {
  if (!state.is_object()) return false;
  const auto number = [&state](const char* key) -> std::optional<double> {
    const auto it = state.find(key);
    if (it == state.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  const auto whole = [&state](const char* key) -> std::optional<std::int64_t> {
    const auto it = state.find(key);
    if (it == state.end() || !it->is_number_integer()) return std::nullopt;
    // Values above INT64_MAX are capped before the cast, which would otherwise turn them negative.
    return it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX))
                                    : it->get<std::int64_t>();
  };
  const double rev = number("rev").value_or(0.0);
  // An equal rev is refused too, so a state that comes back to its sender changes nothing. The
  // limit on the future matters because one huge rev would block every later state.
  if (!std::isfinite(rev) || rev > now_ms + kClockSkewMs || timer.rev >= rev) return false;
  timer.rev = rev;
  const auto status = state.find("status");
  const std::string_view word = status != state.end() && status->is_string() ? status->get_ref<const std::string&>() : "";
  timer.status = word == "running" ? TimerStatus::Running : word == "paused" ? TimerStatus::Paused : TimerStatus::Stopped;
  if (const auto duration = whole("durationSec")) timer.duration_sec = std::clamp<std::int64_t>(*duration, 1, kMaxTimerSec);
  if (const auto remaining = whole("remainingSec")) timer.remaining_sec = std::clamp<std::int64_t>(*remaining, 0, kMaxTimerSec);
  const auto ends = number("endsAt");
  const double latest_end = now_ms + static_cast<double>(kMaxTimerSec) * 1000.0 + kClockSkewMs;
  // An end time that is missing, not finite or too far ahead is dropped and does not keep the
  // previous one, unlike the two fields above.
  timer.ends_at = ends && std::isfinite(*ends) && *ends <= latest_end ? ends : std::nullopt;
  // A received state can bring the timer into view but does not hide it.
  if (timer.status != TimerStatus::Stopped) timer.shown = true;
  return true;
}

bool end_when_over(Timer& timer, double now_ms) {
  // Since stop changes the status, this returns true once per run, and the caller can tie the end
  // signal to it.
  if (timer.status != TimerStatus::Running || live_remaining(timer, now_ms) != 0) return false;
  stop(timer, now_ms);
  return true;
}

TimerView timer_view(const Timer& timer, double now_ms) {
  using enum TimerControl;
  const std::int64_t r = live_remaining(timer, now_ms);
  TimerView view;
  // Minutes do not roll over into hours: 75 gives "01:15" and 3900 gives "65:00".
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
    // Capped at 1, because the remaining time can exceed the duration.
    const double share = std::min(static_cast<double>(r) / static_cast<double>(timer.duration_sec), 1.0);
    p = static_cast<std::uint32_t>(std::clamp(std::round(share * 1000.0), 0.0, 65535.0));
  }
  // Both weights are kept at 1 or more, so neither part of the bar gets a zero share. With 45 of
  // 60 seconds left, p is 750 and the rest 250; a stopped timer gives 1 and 1000.
  view.fill_weight = std::max<std::uint32_t>(p, 1);
  view.rest_weight = std::max<std::uint32_t>(1000 - std::min<std::uint32_t>(p, 1000), 1);
  // Each phase lasts kBlinkMs: at 1200 ms the quotient is 2, even, so 0.85; at 700 ms it is 1, so
  // 0.3.
  if (view.warning) view.fill_alpha = static_cast<std::int64_t>(std::floor(now_ms / kBlinkMs)) % 2 == 0 ? 0.85f : 0.3f;
  return view;
}

}  // namespace varkel_shell
