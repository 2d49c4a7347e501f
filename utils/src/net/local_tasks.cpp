/*
 * Runs coroutines and posted callbacks on whichever thread drives a set's io_context. poll() and
 * run() make the set current for their thread while handlers run, which is how spawn_local_task()
 * finds it without a parameter. Other threads hand work in through an Inbox, which shares the Gate
 * with the set and gets false once the set is gone.
 */
#include <varkel_utils/net/local_tasks.hpp>

#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <varkel_base/check.hpp>

namespace varkel_utils::net::local_tasks {

namespace detail {

// What outlives the set for the threads that still hold an Inbox: the context while it
// exists, under a lock so that a post never races the set's destruction.
struct Gate {
  std::mutex mutex;
  boost::asio::io_context* context = nullptr;
};

}  // namespace detail

namespace {

thread_local LocalTaskSet* current_set = nullptr;

}  // namespace

bool Inbox::post(std::function<void()> work) const {
  const std::lock_guard lock(gate_->mutex);
  if (gate_->context == nullptr) return false;
  boost::asio::post(*gate_->context, std::move(work));
  return true;
}

LocalTaskSet::LocalTaskSet() : gate_(std::make_shared<detail::Gate>()) { gate_->context = &context_; }

LocalTaskSet::~LocalTaskSet() {
  {
    const std::lock_guard lock(gate_->mutex);
    gate_->context = nullptr;
  }
  if (current_set == this) current_set = nullptr;
}

// Puts back the set that was current before, so nested guards must die in reverse order of their
// making.
LocalTaskSet::Entered::~Entered() { current_set = previous_; }

LocalTaskSet::Entered LocalTaskSet::enter() {
  LocalTaskSet* previous = current_set;
  current_set = this;
  return Entered(previous);
}

std::size_t LocalTaskSet::poll() {
  const auto entered = enter();
  const std::size_t handlers = context_.poll();
  // A context that ran out of work stays stopped, and a later poll() or run() would return 0 at
  // once without this.
  context_.restart();
  return handlers;
}

std::size_t LocalTaskSet::run() {
  const auto entered = enter();
  const std::size_t handlers = context_.run();
  context_.restart();
  return handlers;
}

LocalTaskSet* LocalTaskSet::current() { return current_set; }

void spawn_local_task(boost::asio::awaitable<void> task) {
  LocalTaskSet* set = LocalTaskSet::current();
  VARKEL_CHECK(set != nullptr, "spawn_local_task needs a current local task set");
  boost::asio::co_spawn(set->executor(), std::move(task), boost::asio::detached);
}

}  // namespace varkel_utils::net::local_tasks
