#pragma once
// How often the tick comes and which other event sources run, declared from the state.
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>

namespace varkel_shell {

struct TickInputs {
  double now_ms = 0.0;
  BoardActivity board;
};

struct Subscriptions {
  double tick_period_ms = 100.0;
  bool window_resized = true;  // each resize a WindowResized
  bool event_filter = true;    // Tab keys and pointer moves over the whole window
  friend bool operator==(const Subscriptions&, const Subscriptions&) = default;
};

inline constexpr double kBusyPeriodMs = 16.0;
inline constexpr double kActivePeriodMs = 50.0;
inline constexpr double kIdlePeriodMs = 100.0;

[[nodiscard]] Subscriptions subscriptions(const App& app, const TickInputs& inputs);

}  // namespace varkel_shell
