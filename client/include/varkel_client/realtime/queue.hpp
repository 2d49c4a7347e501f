#pragma once
// The unbounded queues between a board and its realtime task. Neither side ever waits for
// the other to make room; a sender learns that the receiver is gone from push's result, and
// the receiver learns that every sender is gone once the queue is empty.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace varkel_client::realtime {

template <class T>
class Queue {
 public:
  // False when the receiving end is gone: the item is dropped.
  bool push(T item) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (receiver_closed_) return false;
      items_.push_back(std::move(item));
      wake = waker_;
    }
    ready_.notify_one();
    if (wake) wake();
    return true;
  }

  [[nodiscard]] std::optional<T> try_pop() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Blocks until an item comes, or every sender is gone and nothing is left (nothing then).
  [[nodiscard]] std::optional<T> pop_wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || senders_closed_; });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  [[nodiscard]] bool finished() const {
    std::lock_guard lock(mutex_);
    return senders_closed_ && items_.empty();
  }

  void close_senders() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      senders_closed_ = true;
      wake = waker_;
    }
    ready_.notify_all();
    if (wake) wake();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    items_.clear();
  }

  // Called after every push and when the senders close: how an asynchronous receiver wakes.
  void set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::function<void()> waker_;
  bool senders_closed_ = false;
  bool receiver_closed_ = false;
};

// The sending end; the last copy to go closes the queue for its receiver.
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<Queue<T>> queue)
      : queue_(std::move(queue)), guard_(std::make_shared<Guard>(queue_)) {}
  bool push(T item) const { return queue_->push(std::move(item)); }

 private:
  struct Guard {
    std::shared_ptr<Queue<T>> queue;
    explicit Guard(std::shared_ptr<Queue<T>> q) : queue(std::move(q)) {}
    ~Guard() { queue->close_senders(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
  };
  std::shared_ptr<Queue<T>> queue_;
  std::shared_ptr<Guard> guard_;
};

// The receiving end; when it goes, pushes fail.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Queue<T>> queue) : queue_(std::move(queue)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (queue_) queue_->close_receiver();
  }
  [[nodiscard]] Queue<T>& queue() const { return *queue_; }
  [[nodiscard]] std::optional<T> try_pop() const { return queue_->try_pop(); }
  [[nodiscard]] std::optional<T> pop_wait() const { return queue_->pop_wait(); }

 private:
  std::shared_ptr<Queue<T>> queue_;
};

template <class T>
[[nodiscard]] std::pair<Sender<T>, Receiver<T>> make_queue() {
  auto queue = std::make_shared<Queue<T>>();
  return {Sender<T>(queue), Receiver<T>(queue)};
}

}  // namespace varkel_client::realtime
