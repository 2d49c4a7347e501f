#pragma once
// The board module's state of one client: the sign-in its fetches use, the boards being
// fetched, the fetched records waiting to be loaded, the loaded boards, each board's last
// failure with its retry pause, and the boards to reload. One object per client, so that two
// clients live in one process; its fetch tasks share the locked parts through a handle.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <varkel_client/platform.hpp>
#include <varkel_session/fetch_error.hpp>
#include <varkel_session/fetched.hpp>

namespace varkel_session::board_state {

// The sign-in: the API base, the token and the signed-in user's id (from /me), which names
// the folder of the user's pending edits.
struct Auth {
  std::string api_base;
  std::optional<std::string> token;
  std::string user_id;
};

// Pauses between the fetches of a board that keeps failing: 2 s, doubling, at most 30 s.
inline constexpr std::chrono::milliseconds kFirstRetry{2'000};
inline constexpr std::chrono::milliseconds kLongestRetry{30'000};

struct Failure {
  board_fetch::FetchFailure cause;
  std::chrono::milliseconds retry_after{0};
  // Failures in a row, so that a caller can tell a new one from the one it saw.
  std::uint32_t count = 0;
};
// The cause's words, as the loading layer shows them.
[[nodiscard]] std::string message(const Failure& failure);

class BoardState {
 public:
  // `paths`: the client's folders (none: nothing is cached or kept pending).
  explicit BoardState(std::optional<varkel_client::platform::Paths> paths);

  [[nodiscard]] const std::optional<varkel_client::platform::Paths>& paths() const { return shared_->paths; }

  void set_auth(std::optional<Auth> auth);
  [[nodiscard]] std::optional<Auth> auth() const;

  // False when the board is already being fetched.
  [[nodiscard]] bool begin_fetch(const std::string& board_id);
  void end_fetch(const std::string& board_id);

  [[nodiscard]] bool has_fetched(const std::string& board_id) const;
  void store_fetched(const std::string& board_id, fetched::Fetched record);
  [[nodiscard]] std::optional<fetched::Fetched> take_fetched(const std::string& board_id);

  // The failure is kept until the board's next success; each failure in a row doubles the
  // pause before the next attempt.
  Failure record_failure(const std::string& board_id, board_fetch::FetchFailure cause);
  void clear_failure(const std::string& board_id);
  [[nodiscard]] std::optional<Failure> last_failure(const std::string& board_id) const;

  [[nodiscard]] bool is_loaded(const std::string& board_id) const;
  void mark_loaded(const std::string& board_id);
  void mark_unloaded(const std::string& board_id);

  // Boards to drop and fetch again, in request order; duplicates kept.
  void push_resync_request(const std::string& board_id);
  // Takes every request, and for each forgets the board's load, record and running fetch.
  [[nodiscard]] std::vector<std::string> drain_resync_requests();

  // A board's last refusal, rejection or full queue; kept across its reloads, so that the
  // reason a reload threw an edit away still reaches the caller.
  void set_message(const std::string& board_id, std::string text);
  [[nodiscard]] std::optional<std::string> message(const std::string& board_id) const;

 private:
  struct Shared {
    std::optional<varkel_client::platform::Paths> paths;
    mutable std::mutex auth_mutex;
    std::optional<Auth> auth;
    mutable std::mutex fetching_mutex;
    std::set<std::string> fetching;
    mutable std::mutex fetched_mutex;
    std::map<std::string, fetched::Fetched> fetched;
    mutable std::mutex loaded_mutex;
    std::set<std::string> loaded;
    mutable std::mutex failures_mutex;
    std::map<std::string, Failure> failures;
  };
  std::shared_ptr<Shared> shared_;
  std::vector<std::string> resync_requests_;
  std::map<std::string, std::string> messages_;
};

}  // namespace varkel_session::board_state
