#pragma once
// Work split over the machine's cores. The threads are started once and kept: a thread
// keeps the memory its allocations were served from, so a second large job does not fault
// in fresh memory for threads made anew.
#include <atomic>
#include <cstddef>
#include <functional>
#include <latch>
#include <memory>
#include <utility>

namespace varkel_base::workers {

// How many parts of one job can run at once: the number of kept threads.
[[nodiscard]] std::size_t width();

// Calls part(i) for every i below `parts` on the kept threads (a single part on the
// caller's) and returns once every call has. Not for use from inside a part or task.
void split(std::size_t parts, const std::function<void(std::size_t)>& part);

// How many parts a job of `items` is split into: as many as run at once, each of at least
// `least` items; one for a job too small to share.
[[nodiscard]] std::size_t parts_for(std::size_t items, std::size_t least);

// The i-th of `parts` consecutive ranges of nearly equal length covering [0, items).
struct Range {
  std::size_t first = 0;
  std::size_t last = 0;
};
[[nodiscard]] Range range_of(std::size_t items, std::size_t parts, std::size_t i);

// Calls part(i) for every i below `parts` on the kept threads, lowest first, while the caller
// goes on and takes each part as it is done: a job whose results are used in order starts
// using the first while the rest are still made. A single part runs on the caller's thread.
// Not for use from inside a part or task.
class Ahead {
 public:
  Ahead(std::size_t parts, std::function<void(std::size_t)> part);
  // Waits for every part: a part may use what the caller holds.
  ~Ahead();
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Returns once part i is done.
  void wait(std::size_t i) const;

 private:
  std::function<void(std::size_t)> part_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::latch all_;
};

// Runs the task on a kept thread once one is free; the caller does not wait for it.
void post(std::move_only_function<void()> task);

// Frees the value on a kept thread: a large tree of small allocations takes a while to
// free, and whoever is done with it need not wait for that.
template <class T>
void free_later(T value) {
  post([held = std::move(value)]() mutable { T gone = std::move(held); });
}

}  // namespace varkel_base::workers
