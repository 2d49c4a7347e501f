#pragma once
// The open boards of one client: which one is active, closing and reloading them, saving a
// board's view, the sign-in their loads use, their titles, input applied at once, and the
// tick's remote updates. A board leaves only after its held-back edits are committed, so
// that the realtime task's orderly stop keeps them in the pending file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <varkel_core/input.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/event_routing.hpp>

namespace varkel_session::lifecycle {

// The longest a closing board or the exit waits for its view to be saved.
inline constexpr std::chrono::seconds kViewSaveBudget{2};

class Boards {
 public:
  // The state and the config must outlive the boards.
  Boards(board_state::BoardState& state, const event_routing::RoutingConfig& config);
  ~Boards();
  Boards(const Boards&) = delete;
  Boards& operator=(const Boards&) = delete;

  // A freshly loaded board, replacing one of the same id (whose edits are committed first);
  // its events are routed from now on.
  void add(board_load::BoardHost board);
  [[nodiscard]] board_load::BoardHost* find(const std::string& board_id);

  // The old board's view is saved in the background when the id changes.
  void set_active(std::optional<std::string> board_id);
  [[nodiscard]] const std::optional<std::string>& active() const { return active_; }

  void close_board(const std::string& board_id);
  // Returns once the view is saved or the budget is spent.
  void save_board_view_blocking(const std::string& board_id);

  void set_auth(board_state::Auth auth);
  // Sign-out: every board goes (edits committed, views not saved), the titles too.
  void clear_auth();

  void set_board_title(const std::string& board_id, std::string title);
  [[nodiscard]] const std::map<std::string, std::string>& titles() const { return titles_; }

  // The active board takes the input now; a read-only board drops it.
  void apply_input_now(varkel_core::input::InputEvent event);
  // The active board's waiting remote updates, applied now.
  void poll_remote_updates();
  // One world step of the active board; false when it ended early or there is none.
  bool step();
  // Drops every board that asked for a reload; their ids, for the caller to fetch again.
  [[nodiscard]] std::vector<std::string> take_reloads();

  [[nodiscard]] event_routing::BoardEvents& events() { return events_; }
  // Milliseconds of the last shared remote change.
  [[nodiscard]] std::uint64_t last_remote_shared() const { return last_remote_shared_.load(); }

 private:
  void retire(board_load::BoardHost& board);

  board_state::BoardState& state_;
  const event_routing::RoutingConfig& config_;
  event_routing::BoardEvents events_;
  std::map<std::string, board_load::BoardHost> boards_;
  std::optional<std::string> active_;
  std::map<std::string, std::string> titles_;
  std::atomic<std::uint64_t> last_remote_shared_{0};
};

}  // namespace varkel_session::lifecycle
