#include <varkel_session/board_api.hpp>

#include <cmath>

#include <varkel_base/log.hpp>
#include <varkel_board/actions.hpp>
#include <varkel_core/board_members.hpp>
#include <varkel_renderer/host/id_translation.hpp>
#include <varkel_renderer/host/selection_state.hpp>
#include <varkel_renderer/zoom.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/update_apply.hpp>

namespace varkel_session::board_api {

namespace {

void history_step(lifecycle::Boards& boards, bool redo) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return;
  const auto log = varkel_base::log::logger("varkel::board::board_api");
  const char* name = redo ? "redo" : "undo";
  if (board->read_only) {
    log->warn("canonical desktop {} refused: the board is read-only", name);
    return;
  }
  auto& host = *board->host;
  if (!board->replica) {
    (void)(redo ? host.redo() : host.undo());
    return;
  }
  host.commit_pending_edits();
  // A failed local commit has logged and asked for the reload itself.
  if (!update_apply::commit_local_edits(*board, boards.state(), boards.events().shadow_local_commits)) return;
  if (auto stepped = canonical::emit_canonical_history(*board, redo); !stepped) {
    log->error("canonical desktop {} failed: {}", name, stepped.error().text);
    if (stepped.error().reload) boards.state().push_resync_request(board->board_id);
  }
}

varkel_renderer::host::RenderHost* active_host(lifecycle::Boards& boards) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  return board == nullptr ? nullptr : board->host.get();
}

// Jumps to the placement and announces it.
void place(varkel_renderer::host::RenderHost& host, varkel_renderer::host::camera_rig::Placement placement,
           bool interactive) {
  host.set_view(placement);
  host.emit_viewport(interactive);
}

// The active board's last frame; none before it, and none of a board no longer active.
std::shared_ptr<const board_snapshot::BoardSnapshot> current(const lifecycle::Boards& boards) {
  auto snapshot = boards.snapshot();
  if (!snapshot || snapshot->board_id != boards.active()) return nullptr;
  return snapshot;
}

}  // namespace

void merge_cells(lifecycle::Boards& boards) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return;
  if (board->read_only) {
    varkel_base::log::logger("varkel::board::board_api")->warn("merging cells refused: the board is read-only");
    return;
  }
  varkel_board::actions::merge_cells(*board->host);
}

void undo(lifecycle::Boards& boards) { history_step(boards, false); }
void redo(lifecycle::Boards& boards) { history_step(boards, true); }

void zoom_step(lifecycle::Boards& boards, std::int32_t direction) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  const auto& view = host->camera_rig.viewport;
  place(*host, {view.x, view.y, varkel_renderer::zoom::next_zoom_step(direction, view.zoom)}, true);
}

void zoom_reset(lifecycle::Boards& boards) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  const auto& view = host->camera_rig.viewport;
  place(*host, {view.x, view.y, 1.0f}, false);
}

void zoom_fit(lifecycle::Boards& boards) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  if (const auto fit = host->content_view()) place(*host, *fit, false);
}

void set_plugin_config(lifecycle::Boards& boards, const std::string& plugin, const varkel_base::json::Json& config) {
  if (auto* host = active_host(boards)) host->set_plugin_config(plugin, config);
}

void set_background(lifecycle::Boards& boards, float r, float g, float b) {
  if (auto* host = active_host(boards)) host->set_background(WGPUColor{r, g, b, 1.0});
}

void set_privacy_mode(lifecycle::Boards& boards, bool enabled) {
  if (auto* host = active_host(boards)) host->set_privacy_mode(enabled);
}

void select_by_id(lifecycle::Boards& boards, std::uint64_t synced_id) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  varkel_renderer::host::selection_state::select_entity(
      *host, varkel_renderer::host::id_translation::local_of_wire(host->world, synced_id));
}

void focus_by_id(lifecycle::Boards& boards, std::uint64_t synced_id) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  if (const auto entity = varkel_renderer::host::id_translation::local_of_wire(host->world, synced_id)) {
    host->focus_entity(*entity);
  }
}

void toggle_remote_cursors(lifecycle::Boards& boards) {
  const auto* host = active_host(boards);
  if (host == nullptr) return;
  boards.set_remote_cursors_visible(!host->presence.remote_cursors_visible);
}

std::vector<varkel_client::realtime::OnlineUser> online_users(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot ? snapshot->online_users : std::vector<varkel_client::realtime::OnlineUser>{};
}

std::int32_t zoom_percent(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot ? snapshot->zoom_percent : 100;
}

bool is_text_editing(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot && snapshot->text_editing;
}

bool is_single_table_cell_selected(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot && snapshot->single_table_cell;
}

std::pair<float, float> viewport_logical(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  if (!snapshot) return {0.0f, 0.0f};
  return {snapshot->viewport_width, snapshot->viewport_height};
}

void update_selection(lifecycle::Boards& boards, std::string_view plugin, std::span<const std::uint64_t> synced_ids,
                      const varkel_base::json::Json& command) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  std::vector<varkel_core::entity::EntityId> entities;
  for (const std::uint64_t id : synced_ids) {
    if (const auto entity = varkel_renderer::host::id_translation::local_of_wire(host->world, id)) entities.push_back(*entity);
  }
  if (entities.empty()) return;
  // Refused only for a plugin no descriptor answers for, which changes nothing.
  (void)varkel_renderer::host::selection_state::update_selection(*host, plugin, entities, command);
}

void center_on(lifecycle::Boards& boards, float x, float y) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  host->camera_rig.pan_to(x, y, host->camera_rig.viewport.zoom);
  host->request_render();
}

std::optional<std::pair<float, float>> cursor_of(lifecycle::Boards& boards, const std::string& user_id) {
  const auto& cursors = boards.presence().cursors;
  const auto found = cursors.find(user_id);
  if (found == cursors.end() || !std::isfinite(found->second.x) || !std::isfinite(found->second.y)) return std::nullopt;
  return std::pair{found->second.x, found->second.y};
}

void apply_board_members(board_load::BoardHost& board, std::map<std::string, std::string> members) {
  auto& host = *board.host;
  host.world.insert_resource(varkel_core::board_members::BoardMembers{{members.begin(), members.end()}});
  host.world.dirty.all_changed = true;
  host.request_render();
}

}  // namespace varkel_session::board_api
