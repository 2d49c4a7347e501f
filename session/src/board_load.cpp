/*
 * Builds a live BoardHost from a fetched record. load_board assembles the host, gathers world
 * commands either from the canonical document, through materialize, or from the snapshot and its
 * later events, and applies them in one pass. It then sets the first view and, where the record
 * has realtime data, starts the realtime task on the board's own thread pool. The board and that
 * task talk through queues, and the BoardHost destructor relies on closing the outgoing one to end
 * the task.
 */
#include <varkel_session/board_load.hpp>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_board/load.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/realtime/base64.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/yrs_map/canonical_rollback.hpp>
#include <varkel_core/yrs_map/schema.hpp>
#include <varkel_session/band_id.hpp>
#include <varkel_session/snapshot_cache.hpp>

namespace varkel_session::board_load {

namespace asio = boost::asio;
namespace realtime = varkel_client::realtime;
namespace world_command = varkel_core::world_command;
namespace yrs_map = varkel_core::yrs_map;
using varkel_base::json::Json;

namespace {

// Lower bound for a restored zoom, so a saved zero or negative value never reaches the camera.
constexpr float kSmallestSavedZoom = 0.01f;

// The undo history's wall-clock milliseconds.
class WallClock final : public varkel_base::clock::Clock {
 public:
  [[nodiscard]] double now_ms() const override {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
  }
};

// The replica's refusal, in the step of making it that failed.
std::unexpected<LoadFailure> refused(varkel_core::yrs_map::ModelError error, std::string_view step) {
  return std::unexpected(varkel_base::with_context("canonical desktop {}", step)(LoadError{std::move(error)}));
}

// The thread boards' documents are read on, kept: a large document read on a thread made
// anew would fault in fresh memory for it.
asio::thread_pool& document_reader() {
  // One thread, so documents are read one after another. The pool is made on first use and kept
  // until the program exits.
  static asio::thread_pool reader(1);
  return reader;
}

// The updates of the board's unacknowledged commits that the replica takes cleanly, so that
// a reopened board shows them before their echo arrives.
void apply_pending_updates(yrs_map::authority_replica::AuthorityReplica& replica, const std::filesystem::path& path) {
  // Returns nothing: a failed update is logged and the loop goes on to the next commit. The
  // commands for what was applied come from the full reconcile that materialize runs afterwards.
  for (const auto& commit : realtime::read_pending(path)) {
    if (!commit.yrs) continue;
    const auto update = realtime::base64_decode(commit.yrs->update_b64);
    // Text that does not decode and updates that decode to nothing are skipped without a log
    // entry.
    if (!update || update->empty()) continue;
    if (auto applied = replica.shadow().apply_canonical_update(*update); !applied) {
      varkel_base::log::logger("varkel::board::loading")
          ->warn("pending update not applied at load: {}", yrs_map::message(applied.error()));
    }
  }
}

// Needs record.realtime, board.host and board.runtime to be set, since it dereferences all three.
// The queue ends go to the board and the task side goes to the coroutine, so the two share no
// other board state.
void start_realtime(BoardHost& board, const fetched::Fetched& record, const LoadOptions& options) {
  const auto& init = *record.realtime;
  board.rest = RestInfo{init.api_base, init.board_id, init.token};
  board.upload_queue = std::make_shared<upload_completion::CompletionQueue>();
  board.board_id = init.board_id;
  board.session_id = varkel_client::new_session_id();
  const std::string display_name = realtime::realtime_display_name(options.display_name);
  auto [task, ends] = realtime::make_realtime_queues();
  board.remote_updates_rx = std::move(ends.remote);
  board.presence_rx = std::move(ends.presence);
  board.online_users_rx = std::move(ends.online);
  // Both members refer to the same outgoing queue, which is why the destructor has to reset both
  // before the queue can close.
  board.outgoing = ends.outgoing;
  board.commit_outgoing = std::move(ends.outgoing);
  board.pending_status = ends.status;

  auto& host = *board.host;
  host.emit_ui_event({"loading", Json{{"active", false}, {"loaded", 0}, {"total", 0}}});
  host.emit_viewport(false);
  host.maybe_emit_active_tool();
  host.request_render();

  realtime::RealtimeConfig config;
  config.ws_url = realtime::realtime_url(init.api_base, init.board_id, board.session_id, display_name,
                                         record.canonical.has_value());
  config.api_base = init.api_base;
  config.board_id = init.board_id;
  config.token = init.token;
  config.session_id = board.session_id;
  config.display_name = display_name;
  // Must be built from the same values as the path in load_board, so that commits saved by one
  // session are found when the board is next opened.
  config.pending_path = snapshot_cache::pending_path(options.paths, init.api_base, init.user_id, init.board_id);
  config.canonical = init.canonical;
  // The task resumes from the sequence number the record was fetched at.
  config.last_seq = init.since;
  config.timings = options.timings;
  // The pool has two threads; the strand keeps the coroutine's steps from overlapping. Nobody
  // awaits the detached task, so the join in the BoardHost destructor is what waits for it.
  asio::co_spawn(asio::make_strand(*board.runtime), realtime::run_realtime(std::move(config), std::move(task)),
                 asio::detached);
}

// The service's document made into a replica, and the commands that carry a world from
// nothing to the document's whole content.
struct Materialized {
  yrs_map::authority_replica::AuthorityReplica replica;
  std::vector<world_command::WorldCommand> commands;
};

// Reads only the bootstrap, the schema and the pending file: it runs beside the world's
// spawning of the snapshot.
std::expected<Materialized, LoadFailure> materialize(const fetched::CanonicalBootstrap& bootstrap,
                                                   std::uint64_t client_band_id, yrs_map::schema::YrsSchema schema,
                                                   const std::optional<std::filesystem::path>& pending) {
  // The replica writes under client_band_id, the same id that load_board later puts into the
  // canonical writer.
  auto replica = yrs_map::authority_replica::AuthorityReplica::bootstrap_from_update_with_schema_and_config(
      bootstrap.base, client_band_id, std::move(schema), {.capture_timeout_ms = 500, .clock = std::make_shared<WallClock>()});
  if (!replica) return refused(std::move(replica.error()), "bootstrap");
  // The replica reconciles against what it has already reported: the catch-up's commands and
  // the full reconcile's together are the whole document.
  std::vector<world_command::WorldCommand> commands;
  // Updates are applied in the order given, and the first failure abandons the whole load, unlike
  // a failed pending update.
  for (const auto& envelope : bootstrap.updates) {
    auto applied = replica->apply_remote_update(envelope.update);
    if (!applied) return refused(std::move(applied.error()), "catch-up");
    std::ranges::move(applied->commands, std::back_inserter(commands));
  }
  if (pending) apply_pending_updates(*replica, *pending);
  // Has to follow the pending updates: they report no commands of their own, so this reconcile is
  // what brings them into the world.
  auto full = replica->reconcile_full(yrs_map::reconcile::ReconcileCause::Load);
  if (!full) return refused(std::move(full.error()), "materialize");
  std::ranges::move(full->commands, std::back_inserter(commands));
  return Materialized{std::move(*replica), std::move(commands)};
}

// A saved view is used only if its numbers are finite; a saved zoom of 0 is raised to 0.01.
// Otherwise first_view::start picks the view, and its result is kept in board.first_view.
void initial_view(BoardHost& board, const std::optional<fetched::SavedView>& saved) {
  if (saved && fetched::is_finite(*saved)) {
    board.host->set_view({saved->x, saved->y, std::max(saved->zoom, kSmallestSavedZoom)});
    return;
  }
  board.first_view = first_view::start(*board.host);
}

// "scheme://host[:port]" of the API base, as the service's board URLs begin: the origin
// against which links into the open board are recognised.
std::string origin_of(std::string_view api_base) {
  const auto scheme = api_base.find("://");
  if (scheme == std::string_view::npos) return {};
  return std::string(api_base.substr(0, api_base.find('/', scheme + 3)));
}

}  // namespace

std::string message(const LoadError& error) {
  return std::visit(varkel_base::Overloaded{
                        [](const LoadError::NoAuthority&) {
                          return std::string("server does not provide canonical Yrs desktop authority");
                        },
                        [](const yrs_map::ModelError& model) { return yrs_map::message(model); },
                    },
                    error.cause);
}

// The members are released in a fixed order: the host first, then the registry and replica, then
// the queue ends, and the runtime last.
BoardHost::~BoardHost() {
  host.reset();
  registry.reset();
  replica.reset();
  // Closing the outgoing queue ends the realtime task, which saves what is still queued; the
  // runtime then runs out of work. Stopping it instead would abandon the task mid-transfer.
  outgoing.reset();
  commit_outgoing.reset();
  if (runtime) {
    // Blocks the destroying thread until the realtime task has finished. A board without a runtime
    // skips this.
    runtime->join();
    runtime.reset();
  }
}

// Takes the commands by value because they are moved into the batch. Failures are logged and not
// returned, so callers can't tell that part of a batch was refused; a render is requested either
// way.
void apply_canonical_commands_to_host(varkel_editor::host::RenderHost& host,
                                      const varkel_core::component_registry::ComponentRegistry& registry,
                                      std::vector<world_command::WorldCommand> commands) {
  for (const auto& failure : world_command::apply_synced_batch(host.world, registry, std::move(commands),
                                                               world_command::SyncedBatchPath::Live)) {
    varkel_base::log::logger("varkel::board::canonical")
        ->error("canonical desktop apply failed: {}", world_command::to_string(failure.error));
  }
  host.request_render();
}

// Parts of the record are moved out along the way (state, commands, asset_urls), while realtime,
// canonical and view are still read near the end, so those must stay intact. An early error return
// destroys the half-built board, whose runtime has no work yet.
std::expected<BoardHost, LoadFailure> load_board(fetched::Fetched record, const LoadOptions& options) {
  const auto log = varkel_base::log::logger("varkel::board::loading");
  BoardHost board;
  board.clock = std::make_unique<varkel_base::clock::SteadyClock>();
  board.runtime = std::make_unique<asio::thread_pool>(2);
  board.owner_id = record.owner_id;

  auto bundles = varkel_board::bundle_registry::build_bundle_registry();
  auto runtime = varkel_board::load::gpu_runtime(bundles, *board.clock);
  board.host = varkel_board::load::assemble_host(std::move(bundles), std::move(runtime), *board.clock);
  board.registry = board.host->component_registry;
  auto& host = *board.host;
  // Gives the host a size to work with before the world and first view exist; fit_surface passes
  // the real one once there is a surface.
  host.resize(1280, 720, 1280, 720, 1.0f);
  board.client_band_id = band_id::random_client_band_id();

  // A board with a document is built once, from the document; the snapshot and the events
  // after it build only a board without one.
  std::vector<world_command::WorldCommand> commands;
  std::optional<Materialized> materialized;
  if (record.canonical) {
    const auto& bootstrap = *record.canonical;
    // Both capabilities are required. A document without them fails the load and does not fall
    // back to the snapshot.
    if (!bootstrap.yrs_authority_v1 || !bootstrap.client_yupdate_v1) {
      return std::unexpected(LoadFailure(LoadError{LoadError::NoAuthority{}}));
    }
    // Stays empty for a record without realtime data, and materialize then skips the pending
    // commits.
    std::optional<std::filesystem::path> pending;
    if (record.realtime) {
      const auto& init = *record.realtime;
      pending = snapshot_cache::pending_path(options.paths, init.api_base, init.user_id, init.board_id);
    }
    std::promise<std::expected<Materialized, LoadFailure>> promise;
    auto materializing = promise.get_future();
    // bootstrap is captured by reference into record, which holds because get() below blocks until
    // the reader has set the promise. The schema is built here, on the calling thread, before the
    // job is posted.
    asio::post(document_reader(), [&bootstrap, band = board.client_band_id, promise = std::move(promise),
                                   schema = yrs_map::schema::schema_from_registry(*board.registry),
                                   pending = std::move(pending)]() mutable {
      promise.set_value(materialize(bootstrap, band, std::move(schema), pending));
    });
    auto read = materializing.get();
    if (!read) return std::unexpected(std::move(read.error()));
    commands = std::move(read->commands);
    // The commands were taken out just above; from here only the replica inside is used.
    materialized.emplace(std::move(*read));
  } else {
    // Snapshot first, then the later events in their order, since the events build on the
    // snapshot's content.
    commands = yrs_map::canonical_rollback::commands_from_snapshot(std::move(record.state));
    for (auto& command : record.commands) commands.push_back(std::move(command));
  }
  // Inserted before the commands are applied, so the asset URLs are already in the world while its
  // content is built.
  host.world.insert_resource(varkel_core::board_asset_urls::BoardAssetUrls{std::move(record.asset_urls)});
  // A command that fails is logged and the board still opens with the rest.
  for (const auto& failure : varkel_board::load::load_commands(host, std::move(commands), varkel_board::load::DefaultGrid::Add)) {
    log->warn("apply_command failed: {}", varkel_board::load::describe(failure));
  }
  host.set_plugin_config("grid", Json{{"gridType", record.grid_type}, {"backgroundColor", record.background_color}});
  if (record.realtime) {
    const auto& init = *record.realtime;
    host.set_plugin_config("link", Json{{"currentOrigin", origin_of(init.api_base)}, {"currentBoardId", init.board_id}});
  }
  initial_view(board, record.view);

  // The task may begin running before the replica below is stored. It holds only its config and
  // queue ends, so it does not see the gap.
  if (record.realtime) start_realtime(board, record, options);
  if (materialized) {
    const auto& bootstrap = *record.canonical;
    // The writer starts enabled, at the document's generation and next sequence number. Its id has
    // to equal the one the replica was bootstrapped with, as envelopes name it as the author of
    // each update.
    board.canonical_writer = CanonicalWriter{bootstrap.base_generation, bootstrap.next_seq, board.client_band_id, true};
    board.replica.emplace(std::move(materialized->replica));
  }
  return board;
}

}  // namespace varkel_session::board_load
