#pragma once

#include <chrono>
#include <cstddef>
#include <latch>
#include <memory>
#include <thread>

#include <varkel_base/workers.hpp>

namespace varkel_plugin_animation::testing {

// Polls `done` for up to a minute.
template <class Done>
bool eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Every worker thread held until released, at the latest when this ends.
class HeldWorkers {
 public:
  HeldWorkers() {
    for (std::size_t i = 0; i < varkel_base::workers::width(); ++i) {
      varkel_base::workers::post([latch = latch_] { latch->wait(); });
    }
  }
  ~HeldWorkers() { release(); }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;
  void release() {
    if (!released_) latch_->count_down();
    released_ = true;
  }

 private:
  std::shared_ptr<std::latch> latch_ = std::make_shared<std::latch>(1);
  bool released_ = false;
};

}  // namespace varkel_plugin_animation::testing
