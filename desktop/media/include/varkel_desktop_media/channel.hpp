#pragma once
// The bounded hand-over between a decoding thread and the user-interface thread: the sender
// waits while it is full, the receiver never waits. Either side may leave: a sender that is
// done closes it (the receiver drains what is left), a receiver that is gone makes every
// further send fail, so a worker blocked on a full channel ends at once.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <utility>

namespace varkel_desktop_media {

enum class Received : std::uint8_t { Item, Empty, Closed };

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // False once the receiver is gone.
  bool send(T item) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return receiver_gone_ || items_.size() < capacity_; });
    if (receiver_gone_) return false;
    items_.push_back(std::move(item));
    return true;
  }

  // Every item, waiting for room as it frees; false once the receiver is gone.
  bool send_all(std::span<const T> items) {
    while (!items.empty()) {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return receiver_gone_ || items_.size() < capacity_; });
      if (receiver_gone_) return false;
      const std::size_t n = std::min(items.size(), capacity_ - items_.size());
      items_.insert(items_.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
      items = items.subspan(n);
    }
    return true;
  }

  Received try_receive(T& out) {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return sender_done_ ? Received::Closed : Received::Empty;
    out = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return Received::Item;
  }

  // Up to out.size() items into out; how many, and whether the channel is closed and drained.
  std::pair<std::size_t, bool> try_receive_many(std::span<T> out) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(out.size(), items_.size());
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = items_.front();
      items_.pop_front();
    }
    if (n > 0) room_.notify_one();
    return {n, sender_done_ && items_.empty()};
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_done_ = true;
  }

  void close_receiver() {
    {
      std::lock_guard lock(mutex_);
      receiver_gone_ = true;
      items_.clear();
    }
    room_.notify_all();
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<T> items_;
  bool sender_done_ = false;
  bool receiver_gone_ = false;
};

}  // namespace varkel_desktop_media
