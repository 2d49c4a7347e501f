#include <varkel_base/workers.hpp>

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace varkel_base::workers {

namespace {

// Past this, parts of a board's size gain less than the memory traffic they add.
constexpr std::size_t kMaxWidth = 8;

boost::asio::thread_pool& pool() {
  static boost::asio::thread_pool threads(width());
  return threads;
}

}  // namespace

std::size_t width() {
  static const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWidth);
  return cores;
}

void split(std::size_t parts, const std::function<void(std::size_t)>& part) {
  // Every part goes to the kept threads, the caller's too: what the parts allocate then
  // comes from memory the kept threads hold on to, not from the caller's. The end of the
  // Ahead waits for all of them.
  const Ahead all(parts, part);
}

std::size_t parts_for(std::size_t items, std::size_t least) {
  return std::clamp<std::size_t>(items / std::max<std::size_t>(least, 1), 1, width());
}

Range range_of(std::size_t items, std::size_t parts, std::size_t i) {
  const std::size_t per = (items + parts - 1) / parts;
  return {std::min(items, i * per), std::min(items, (i + 1) * per)};
}

Ahead::Ahead(std::size_t parts, std::function<void(std::size_t)> part)
    : part_(std::move(part)),
      done_(std::make_unique<std::atomic<bool>[]>(parts)),
      all_(static_cast<std::ptrdiff_t>(parts > 1 ? parts : 0)) {
  if (parts == 1) {
    part_(0);
    done_[0] = true;
    return;
  }
  for (std::size_t i = 0; i < parts; ++i) {
    boost::asio::post(pool(), [this, i] {
      part_(i);
      done_[i].store(true, std::memory_order_release);
      done_[i].notify_all();
      all_.count_down();
    });
  }
}

Ahead::~Ahead() { all_.wait(); }

void Ahead::wait(std::size_t i) const { done_[i].wait(false, std::memory_order_acquire); }

void post(std::move_only_function<void()> task) { boost::asio::post(pool(), std::move(task)); }

}  // namespace varkel_base::workers
