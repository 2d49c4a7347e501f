#pragma once
// A board's local task set: the single-threaded event loop on which its fetches run. It
// advances only while the thread that owns the board drives it, so a task never runs
// concurrently with the board's frame and needs no lock to hand results to a plugin.
#include <cstddef>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

namespace varkel_utils::net::local_tasks {

namespace detail {
struct Gate;
}

// A way back into a task set from another thread. Work posted through it runs on the
// set's thread the next time the set is driven; once the set is gone it is dropped.
class Inbox {
 public:
  // False when the set is gone and the work was dropped.
  bool post(std::function<void()> work) const;

 private:
  friend class LocalTaskSet;
  explicit Inbox(std::shared_ptr<detail::Gate> gate) : gate_(std::move(gate)) {}
  std::shared_ptr<detail::Gate> gate_;
};

class LocalTaskSet {
 public:
  LocalTaskSet();
  ~LocalTaskSet();
  LocalTaskSet(const LocalTaskSet&) = delete;
  LocalTaskSet& operator=(const LocalTaskSet&) = delete;

  // While an Entered lives, this is the thread's current set (the one `spawn_local_task`
  // uses); the previous one is current again when it ends.
  class [[nodiscard]] Entered {
   public:
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    friend class LocalTaskSet;
    explicit Entered(LocalTaskSet* previous) : previous_(previous) {}
    LocalTaskSet* previous_;
  };
  Entered enter();

  // Runs the work that is ready, without waiting; the number of handlers run.
  std::size_t poll();
  // Runs until every task has ended, waiting for their I/O.
  std::size_t run();

  [[nodiscard]] Inbox inbox() const { return Inbox(gate_); }
  [[nodiscard]] boost::asio::io_context::executor_type executor() { return context_.get_executor(); }

  // The thread's current set; none outside `enter`, `poll` and `run`.
  [[nodiscard]] static LocalTaskSet* current();

 private:
  std::shared_ptr<detail::Gate> gate_;
  boost::asio::io_context context_;
};

// Runs the task detached on the current thread's local task set: nothing waits for it and
// nothing of its result comes back. Calling it with no set current is a programming error.
void spawn_local_task(boost::asio::awaitable<void> task);

}  // namespace varkel_utils::net::local_tasks
