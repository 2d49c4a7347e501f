/*
 * Fetches image files and decodes them away from the calling thread. Fetching and decoding are
 * separate coroutines, and a failure in either becomes a LoadError that message turns into text.
 * Decodes pass through one process-wide line that limits how many run at once. Each result is
 * posted to the inbox of the local task set that asked for it and reaches the waiting coroutine
 * through a channel.
 */
#include <varkel_plugin_image_element/loader.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/workers.hpp>
#include <varkel_utils/image/rgba.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_plugin_image_element::loader {
namespace {

namespace asio = boost::asio;
namespace image = varkel_utils::image;
using Decoded = std::expected<image::DecodedImage, LoadError>;

// The decodes in flight, at most kDecodesAtOnce; the rest wait their turn in arrival order.
class DecodeLine {
 public:
  // Takes a free slot and a worker, or queues the job when all slots are busy. The lock is
  // released before posting, so it covers only the count and the queue.
  void submit(std::move_only_function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      if (running_ == kDecodesAtOnce) {
        waiting_.push_back(std::move(job));
        return;
      }
      ++running_;
    }
    varkel_base::workers::post([this, job = std::move(job)]() mutable { run(std::move(job)); });
  }

 private:
  // Keeps its slot while jobs wait: the next one is taken without touching running_, so the limit
  // holds. The job itself runs unlocked, and submit never waits for a decode.
  void run(std::move_only_function<void()> job) {
    while (true) {
      job();
      // The empty check and the decrement share one lock. Otherwise a job queued between them
      // would see a full line and be left with no worker to take it.
      const std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        --running_;
        return;
      }
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }

  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> waiting_;
  int running_ = 0;
};

// Never destroyed: a worker may still finish a decode while the program exits.
DecodeLine& decode_line() {
  static auto* line = new DecodeLine;
  return *line;
}

Decoded decode(const Bytes& bytes, const image::DecodeLimits& limits) {
  auto decoded = image::decode_image(bytes, limits);
  if (!decoded) return std::unexpected(LoadError{std::move(decoded.error())});
  return std::move(*decoded);
}

}  // namespace

std::string message(const LoadError& error) {
  if (const auto* fetch_error = std::get_if<varkel_utils::net::fetch::FetchError>(&error.cause)) {
    return varkel_utils::net::fetch::message(*fetch_error);
  }
  return fmt::format("Decode error: {}", image::message(std::get<image::DecodeError>(error.cause)));
}

LoadError no_task_set() {
  return {varkel_utils::net::fetch::FetchError{.detail = "no local task set to run the fetch"}};
}

asio::awaitable<std::expected<Bytes, LoadError>> load_image_bytes(std::string url) {
  auto bytes = co_await varkel_utils::net::fetch::fetch_bytes(std::move(url));
  if (!bytes) co_return std::unexpected(LoadError{std::move(bytes.error())});
  co_return std::move(*bytes);
}

asio::awaitable<Decoded> decode_off_thread(Bytes bytes, image::DecodeLimits limits) {
  auto* set = varkel_utils::net::local_tasks::LocalTaskSet::current();
  VARKEL_CHECK(set != nullptr, "a decode runs as a task of a local task set");
  using Channel = asio::experimental::channel<void(boost::system::error_code, Decoded)>;
  // Room for one result lets try_send succeed even before async_receive is waiting. With no room,
  // an early result would be dropped, as the return value is ignored.
  auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
  // The channel is held weakly, so if the waiting coroutine is destroyed its channel goes too and
  // the pixels are dropped on arrival. The decode itself still runs to the end.
  decode_line().submit([bytes = std::move(bytes), limits = std::move(limits), inbox = set->inbox(),
                        receiver = std::weak_ptr(channel)]() mutable {
    Decoded result = decode(bytes, limits);
    Bytes().swap(bytes);  // the file goes before the pixels travel
    inbox.post([receiver, result = std::move(result)]() mutable {
      if (const auto open = receiver.lock()) (void)open->try_send(boost::system::error_code(), std::move(result));
    });
  });
  co_return co_await channel->async_receive(asio::use_awaitable);
}

}  // namespace varkel_plugin_image_element::loader
