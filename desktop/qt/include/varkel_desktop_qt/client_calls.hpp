#pragma once
// The service calls of tasks, run on a thread pool through the service client; board fetches
// go into the board session's fetched store.
#include <boost/asio/thread_pool.hpp>

#include <varkel_desktop_qt/bridge.hpp>
#include <varkel_session/board_state.hpp>

namespace varkel_desktop_qt {

class ClientCalls final : public Calls {
 public:
  explicit ClientCalls(varkel_session::board_state::BoardState boards);
  ~ClientCalls() override;
  void run(varkel_shell::Operation operation, std::function<void(varkel_shell::Message)> deliver) override;

 private:
  boost::asio::thread_pool pool_;
  varkel_session::board_state::BoardState boards_;
};

}  // namespace varkel_desktop_qt
