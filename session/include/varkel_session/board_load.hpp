#pragma once
// A fetched board made live: its runtime, its render host filled from the snapshot and the
// events, its realtime task with the queues to it and, in canonical mode, its document
// replica caught up to the service, whose content replaces the world's.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_base/context.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_client/realtime/session.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_session/fetched.hpp>
#include <varkel_session/first_view.hpp>
#include <varkel_session/upload_completion.hpp>

namespace varkel_session::board_load {

struct RestInfo {
  std::string api_base;
  std::string board_id;
  std::optional<std::string> token;
};

// Read-only this far short of the pending file's own limit.
inline constexpr std::size_t kDefaultPendingLimit = varkel_client::realtime::kMaxPendingCommits - 50;

struct CanonicalWriter {
  std::int64_t base_generation = 0;
  std::int64_t observed_seq = 0;
  std::uint64_t writer_client_id = 0;
  bool writer_enabled = false;
};

// One live board. Released in this order: the host, the registry and the replica, the
// outgoing queue's senders, the runtime (which ends the realtime task), then the other ends.
struct BoardHost {
  std::optional<varkel_client::realtime::Receiver<varkel_client::realtime::RemoteUpdate>> remote_updates_rx;
  std::optional<varkel_client::realtime::Receiver<varkel_client::realtime::PresencePair>> presence_rx;
  std::optional<varkel_client::realtime::Receiver<std::vector<varkel_client::realtime::OnlineUser>>> online_users_rx;
  std::vector<varkel_client::realtime::OnlineUser> online_users;
  std::optional<varkel_client::realtime::Sender<varkel_client::realtime::Outgoing>> outgoing;
  std::optional<varkel_client::realtime::Sender<varkel_client::realtime::Outgoing>> commit_outgoing;
  std::shared_ptr<varkel_client::realtime::PendingStatus> pending_status;
  std::string session_id;
  // The service's id of the board; empty for a board read from a file.
  std::string board_id;
  // Whose board it is: only the owner presents. Empty when the service did not say.
  std::string owner_id;
  std::optional<RestInfo> rest;
  // Where the board's uploads hand their results; made at load for a board with `rest`.
  std::shared_ptr<upload_completion::CompletionQueue> upload_queue;
  std::optional<CanonicalWriter> canonical_writer;
  std::uint64_t client_band_id = 0;
  std::uint64_t offscreen_index = 0;
  std::uint32_t frame_counter = 0;
  float scale_factor = 1.0f;
  bool world_ready = false;
  // Loaded without a saved view it could use: the content is framed by the board's surface,
  // whose real size the host learns only from its frames, until the user takes the view.
  std::optional<first_view::FirstView> first_view;
  // The board takes no edits while its unsent commits cannot be kept or sent: from the
  // pending limit until the queue drains, and for good once the service refused the session.
  bool read_only = false;
  bool refused = false;
  // Unsent commits from which the board turns read-only, before the realtime task must
  // refuse one for want of room.
  std::size_t pending_limit = kDefaultPendingLimit;
  // The last refusal, rejection or full queue, for callers to show.
  std::optional<std::string> last_message;
  // Other users' commands of entities that an edit of this user also named while it waited:
  // compared with the document once that edit is in it.
  std::vector<varkel_core::world_command::WorldCommand> remote_commands_held;

  std::unique_ptr<varkel_base::clock::Clock> clock;
  std::unique_ptr<boost::asio::thread_pool> runtime;
  std::optional<varkel_core::yrs_map::authority_replica::AuthorityReplica> replica;
  std::shared_ptr<const varkel_core::component_registry::ComponentRegistry> registry;
  std::unique_ptr<varkel_editor::host::RenderHost> host;

  BoardHost() = default;
  BoardHost(BoardHost&&) = default;
  BoardHost& operator=(BoardHost&&) = delete;
  // The runtime is joined before the queues' ends go.
  ~BoardHost();
};

struct LoadOptions {
  // Where the pending edits are kept: none keeps nothing on disk.
  std::optional<varkel_client::platform::Paths> paths;
  // The signed-in user's name as the other users see it; white space alone gives "Desktop".
  std::string display_name;
  // How long the realtime connection waits for the service before it tries again.
  varkel_client::realtime::RealtimeTimings timings{};
};

// Why a fetched board could not be made live, as the part that refused it says; the step of
// making its replica that failed travels with it as context.
struct LoadError {
  // The service's document lacks the authority or the update format the desktop writes.
  struct NoAuthority {};
  std::variant<NoAuthority, varkel_core::yrs_map::ModelError> cause;
};
[[nodiscard]] std::string message(const LoadError& error);
using LoadFailure = varkel_base::Context<LoadError>;

[[nodiscard]] std::expected<BoardHost, LoadFailure> load_board(fetched::Fetched record, const LoadOptions& options);

// Commands naming synced ids applied on the live path, failures logged; then a frame is asked for.
// The commands are spent: each is translated in place rather than copied.
void apply_canonical_commands_to_host(varkel_editor::host::RenderHost& host,
                                      const varkel_core::component_registry::ComponentRegistry& registry,
                                      std::vector<varkel_core::world_command::WorldCommand> commands);

}  // namespace varkel_session::board_load
