#pragma once
// The local board service as a test fixture: a Node process on an ephemeral port with a
// fresh data folder and the build's asset root (when the build made it), driven through its
// control API, restarted on the same port and folder, stopped by its process id.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <varkel_base/json.hpp>

namespace varkel_client::testing {

class Service {
 public:
  // Starts the service with these extra arguments (e.g. "--token-delivery", "cookie").
  explicit Service(std::vector<std::string> extra_args = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // "http://127.0.0.1:<port>" (or https with --tls).
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

  // A control call ("POST", "/_control/faults", body); the answer's JSON (null when empty).
  // A failing call fails the test.
  varkel_base::json::Json control(const std::string& method, const std::string& path,
                                  const varkel_base::json::Json& body = nullptr) const;
  // The request log, optionally of one path.
  [[nodiscard]] varkel_base::json::Json requests(const std::string& path = {}) const;

  void stop();
  // Stops it and starts it again on the same port and data folder.
  void restart();

 private:
  void launch(const std::string& port);

  std::vector<std::string> extra_args_;
  std::filesystem::path data_dir_;
  std::string url_;
  std::string port_;
  pid_t pid_ = -1;
};

// Runs a task to its end on an event loop of its own.
template <class T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context context;
  auto result = boost::asio::co_spawn(context, std::move(task), boost::asio::use_future);
  context.run();
  return result.get();
}

}  // namespace varkel_client::testing
