#include <varkel_session/lifecycle.hpp>

#include <chrono>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <varkel_client/board_client.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/update_apply.hpp>
#include <varkel_session/world_step.hpp>

namespace varkel_session::lifecycle {

namespace asio = boost::asio;

namespace {

double wall_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

asio::awaitable<void> save_view(board_load::RestInfo rest, fetched::SavedView view) {
  auto client = varkel_client::BoardClient::create(rest.api_base, rest.token);
  if (!client) co_return;
  co_await board_fetch::put_board_view(*client, rest.board_id, view);
}

std::optional<std::pair<board_load::RestInfo, fetched::SavedView>> view_of(const board_load::BoardHost& board) {
  if (!board.rest) return std::nullopt;
  const auto view = board.host->camera_rig.view();
  return std::pair{*board.rest, fetched::SavedView{view.x, view.y, view.zoom}};
}

}  // namespace

Boards::Boards(board_state::BoardState& state, const event_routing::RoutingConfig& config)
    : state_(state), config_(config) {}

Boards::~Boards() {
  for (auto& [id, board] : boards_) retire(board);
}

void Boards::retire(board_load::BoardHost& board) {
  // Debounced edits become host events, the events held-back commits, and those go onto
  // the outgoing queue, which the realtime task saves as it stops.
  board.host->commit_pending_edits();
  (void)update_apply::commit_local_edits(board, state_, events_.shadow_local_commits);
}

void Boards::add(board_load::BoardHost board) {
  const std::string id = board.board_id;
  if (auto old = boards_.find(id); old != boards_.end()) {
    retire(old->second);
    boards_.erase(old);
  }
  auto& placed = boards_.try_emplace(id, std::move(board)).first->second;
  event_routing::install_event_callback(placed, config_, events_);
  state_.mark_loaded(id);
}

board_load::BoardHost* Boards::find(const std::string& board_id) {
  const auto found = boards_.find(board_id);
  return found == boards_.end() ? nullptr : &found->second;
}

void Boards::set_active(std::optional<std::string> board_id) {
  if (active_ && active_ != board_id) {
    if (auto* old = find(*active_)) {
      if (auto saved = view_of(*old)) {
        asio::co_spawn(*old->runtime, save_view(std::move(saved->first), saved->second), asio::detached);
      }
    }
  }
  active_ = std::move(board_id);
  events_.tool_change.reset();
}

void Boards::save_board_view_blocking(const std::string& board_id) {
  auto* board = find(board_id);
  if (!board) return;
  auto saved = view_of(*board);
  if (!saved) return;
  auto done = asio::co_spawn(*board->runtime, save_view(std::move(saved->first), saved->second), asio::use_future);
  (void)done.wait_for(kViewSaveBudget);
}

void Boards::close_board(const std::string& board_id) {
  save_board_view_blocking(board_id);
  if (auto found = boards_.find(board_id); found != boards_.end()) {
    retire(found->second);
    boards_.erase(found);
  }
  state_.mark_unloaded(board_id);
  if (active_ == board_id) active_.reset();
  events_.tool_change.reset();
}

void Boards::set_auth(board_state::Auth auth) { state_.set_auth(std::move(auth)); }

void Boards::clear_auth() {
  state_.set_auth(std::nullopt);
  for (auto& [id, board] : boards_) {
    retire(board);
    state_.mark_unloaded(id);
  }
  boards_.clear();
  set_active(std::nullopt);
  titles_.clear();
}

void Boards::set_board_title(const std::string& board_id, std::string title) {
  titles_.insert_or_assign(board_id, std::move(title));
}

void Boards::apply_input_now(varkel_core::input::InputEvent event) {
  auto* board = active_ ? find(*active_) : nullptr;
  if (!board || board->read_only) return;
  board->host->input(std::move(event));
}

void Boards::poll_remote_updates() {
  auto* board = active_ ? find(*active_) : nullptr;
  if (!board || !board->remote_updates_rx) return;
  std::vector<varkel_client::realtime::RemoteUpdate> updates;
  while (auto update = board->remote_updates_rx->try_pop()) updates.push_back(std::move(*update));
  if (updates.empty()) return;
  const double now = wall_ms();
  last_remote_shared_ = now > 0 ? static_cast<std::uint64_t>(now) : 0;
  (void)update_apply::apply_remote_updates(*board, state_, std::move(updates));
}

bool Boards::step() {
  auto* board = active_ ? find(*active_) : nullptr;
  if (!board) return false;
  auto drained = world_step::drain_queues(*board, last_remote_shared_, wall_ms());
  return world_step::run_world_step(*board, state_, events_, std::move(drained));
}

std::vector<std::string> Boards::take_reloads() {
  auto ids = state_.drain_resync_requests();
  for (const auto& id : ids) {
    if (auto found = boards_.find(id); found != boards_.end()) {
      retire(found->second);
      boards_.erase(found);
    }
  }
  return ids;
}

}  // namespace varkel_session::lifecycle
