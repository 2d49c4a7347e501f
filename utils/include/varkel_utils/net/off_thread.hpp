#pragma once
// Work of a task moved off the thread that drives the board: it runs on a kept worker thread
// while the task waits, and the task resumes on its own thread with the result, so that a
// long parse or decode never holds up a frame.
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <varkel_base/check.hpp>
#include <varkel_base/workers.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_utils::net::off_thread {

// The work's result, made on a worker thread; the calling task must run on a local task set.
// A set that is gone by the time the work ends drops the result.
template <class Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> run(Work work) {
  using Result = std::invoke_result_t<Work&>;
  using Channel = boost::asio::experimental::channel<void(boost::system::error_code, std::shared_ptr<Result>)>;
  auto* set = local_tasks::LocalTaskSet::current();
  VARKEL_CHECK(set != nullptr, "work moved off the thread is awaited by a task of a local task set");
  auto channel = std::make_shared<Channel>(co_await boost::asio::this_coro::executor, 1);
  varkel_base::workers::post(
      [work = std::move(work), inbox = set->inbox(), receiver = std::weak_ptr(channel)]() mutable {
        auto result = std::make_shared<Result>(work());
        inbox.post([receiver, result = std::move(result)] {
          if (const auto open = receiver.lock()) (void)open->try_send(boost::system::error_code(), result);
        });
      });
  co_return std::move(*co_await channel->async_receive(boost::asio::use_awaitable));
}

}  // namespace varkel_utils::net::off_thread
