#pragma once
// An asset folder served on the loopback interface as the process's asset base, with a
// disk cache of its own, for the life of the object; and a task run to its end.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/static_server.hpp>

namespace varkel_utils::testing {

class ServedAssets {
 public:
  // The folder holding "assets/..."; the cache folder is made fresh under the temporary folder.
  explicit ServedAssets(const std::filesystem::path& root);
  ~ServedAssets();
  ServedAssets(const ServedAssets&) = delete;
  ServedAssets& operator=(const ServedAssets&) = delete;

  [[nodiscard]] std::string origin() const { return server_->origin(); }
  [[nodiscard]] const std::filesystem::path& cache() const { return cache_; }

 private:
  std::unique_ptr<net::static_server::StaticServer> server_;
  std::filesystem::path cache_;
};

// Runs the task on a local task set of its own until every task has ended.
template <class T>
T run_task(boost::asio::awaitable<T> task) {
  std::optional<T> result;
  net::local_tasks::LocalTaskSet set;
  {
    const auto entered = set.enter();
    net::local_tasks::spawn_local_task(
        [](boost::asio::awaitable<T> inner, std::optional<T>* out) -> boost::asio::awaitable<void> {
          *out = co_await std::move(inner);
        }(std::move(task), &result));
  }
  set.run();
  return std::move(*result);
}

inline void run_task(boost::asio::awaitable<void> task) {
  net::local_tasks::LocalTaskSet set;
  {
    const auto entered = set.enter();
    net::local_tasks::spawn_local_task(std::move(task));
  }
  set.run();
}

}  // namespace varkel_utils::testing
