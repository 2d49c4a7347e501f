#pragma once
// The service calls of tasks, run on a thread pool through the service client.
#include <boost/asio/thread_pool.hpp>

#include <varkel_desktop_qt/bridge.hpp>

namespace varkel_desktop_qt {

class ClientCalls final : public Calls {
 public:
  ClientCalls();
  ~ClientCalls() override;
  void run(varkel_shell::Operation operation, std::function<void(varkel_shell::Message)> deliver) override;

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace varkel_desktop_qt
