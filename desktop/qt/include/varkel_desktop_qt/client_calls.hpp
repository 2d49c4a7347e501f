#pragma once
// The service calls of tasks, run on a thread pool through the service client; board fetches
// go into the board session's fetched store.
#include <functional>
#include <mutex>
#include <optional>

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
  struct PrefsSave {
    varkel_shell::SavePrefs save;
    std::function<void(varkel_shell::Message)> deliver;
  };
  void save_prefs_in_turn(varkel_shell::SavePrefs& save, std::function<void(varkel_shell::Message)> deliver);
  void start_prefs_save(PrefsSave save);
  void prefs_save_ended();

  // The user's colour lists go one save at a time, so that an older list never lands after a
  // newer one: a save asked for meanwhile waits, and replaces any that waited before it.
  std::mutex prefs_mutex_;
  bool prefs_saving_ = false;
  std::optional<PrefsSave> prefs_waiting_;
  boost::asio::thread_pool pool_;
  varkel_session::board_state::BoardState boards_;
};

}  // namespace varkel_desktop_qt
