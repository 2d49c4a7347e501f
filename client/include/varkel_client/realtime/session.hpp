#pragma once
// A board's realtime task: one WebSocket connection at a time to the board service, caught
// up over REST after every (re)connection, the unacknowledged commits re-sent from the
// pending file, then messages relayed both ways until the connection ends; a fixed pause,
// then the next connection. It talks to the board only through four queues.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_client/realtime/messages.hpp>
#include <varkel_client/realtime/queue.hpp>

namespace varkel_client::realtime {

struct CanonicalCursor {
  std::int64_t seq = 0;
  std::int64_t base_generation = 0;
};

struct RealtimeTimings {
  std::chrono::milliseconds reconnect_pause{2'000};
  std::chrono::milliseconds handshake_timeout{10'000};
  // Half of it quiet: a Ping; all of it without a frame: the connection is dead.
  std::chrono::milliseconds idle_timeout{30'000};
};

struct RealtimeConfig {
  std::string ws_url;
  std::string api_base;
  std::string board_id;
  std::optional<std::string> token;
  std::string session_id;
  std::string display_name;
  std::optional<std::filesystem::path> pending_path;
  std::optional<CanonicalCursor> canonical;  // present exactly in canonical mode
  std::int64_t last_seq = 0;
  RealtimeTimings timings{};
};

// The user name when it holds anything but white space (unchanged, not trimmed), else "Desktop".
[[nodiscard]] std::string realtime_display_name(std::string_view user_name);

// "{base}/boards/{board}/ws?session_id=..&display_name=..", http(s) turned into ws(s), and
// "&yrs_v1=true&yrs_binary=true&yrs_authority=true" in canonical mode.
[[nodiscard]] std::string realtime_url(std::string_view api_base, std::string_view board_id,
                                       std::string_view session_id, std::string_view display_name, bool canonical);

// What the pending file holds, published by the task after every change, so that a board
// can stop taking edits before the file is full.
struct PendingStatus {
  std::atomic<std::size_t> count{0};
  std::atomic<std::size_t> bytes{0};
  // Canonical commits taken off the outgoing queue so far: until it moves, a commit just
  // sent is in neither the count nor the file.
  std::atomic<std::uint64_t> taken{0};
  // Connections (or attempts at one) that have ended: while it stays, a commit taken is on
  // its way to an acknowledgement, however long the service takes to give it.
  std::atomic<std::uint64_t> connections_ended{0};
};

// The task's ends of the four queues.
struct TaskEnds {
  Sender<RemoteUpdate> remote;
  Sender<PresencePair> presence;
  Sender<std::vector<OnlineUser>> online;
  Receiver<Outgoing> outgoing;
  std::shared_ptr<PendingStatus> status;
};

// The board's ends.
struct BoardEnds {
  Receiver<RemoteUpdate> remote;
  Receiver<PresencePair> presence;
  Receiver<std::vector<OnlineUser>> online;
  Sender<Outgoing> outgoing;
  std::shared_ptr<PendingStatus> status;
};

[[nodiscard]] std::pair<TaskEnds, BoardEnds> make_realtime_queues();

// The task body; run it on a strand of the board's pool. It ends when the board's outgoing
// queue closes, or when the board must reload (Rebootstrap, Rejected, Refused handed over,
// or a required hand-off failed); commits still on the outgoing queue are saved first.
[[nodiscard]] boost::asio::awaitable<void> run_realtime(RealtimeConfig config, TaskEnds ends);

}  // namespace varkel_client::realtime
