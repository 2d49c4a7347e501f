#pragma once
// The board clock: milliseconds as 64-bit floats. Everything that needs time takes a
// Clock, so tests drive time by hand and never sleep.
#include <chrono>

namespace varkel_base::clock {

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual double now_ms() const = 0;
};

// Milliseconds since an arbitrary fixed start (a steady clock: never goes back).
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] double now_ms() const override {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start_ms = 0.0) : now_(start_ms) {}
  [[nodiscard]] double now_ms() const override { return now_; }
  void set(double ms) { now_ = ms; }
  void advance(double ms) { now_ += ms; }

 private:
  double now_;
};

}  // namespace varkel_base::clock
