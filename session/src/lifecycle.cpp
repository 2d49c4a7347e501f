/*
 * Keeps the open boards and drives the active one through input, remote updates, uploads and
 * frames. Events from the hosts gather in events_ through the callback that add installs; step
 * works them off, runs the world step, sends presence and puts a new snapshot in place. The follow
 * state, cursors, events and titles are shared by all boards, so loading or switching resets parts
 * of them. A board goes through retire before it leaves the map, because its pending edits can
 * only be committed while its host exists.
 */
#include <varkel_session/lifecycle.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <utility>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <varkel_base/log.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_plugin_audio_element/components.hpp>
#include <varkel_plugin_pdf/bundle.hpp>
#include <varkel_plugin_pdf/upload.hpp>
#include <varkel_plugin_sticker/answers.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/update_apply.hpp>
#include <varkel_session/uploads.hpp>
#include <varkel_session/world_step.hpp>

namespace varkel_session::lifecycle {

namespace asio = boost::asio;

namespace {

// This is wall time, not a steady clock: it can step back when the system time is set, so the
// difference of two readings may be negative.
class SystemClock final : public varkel_base::clock::Clock {
 public:
  [[nodiscard]] double now_ms() const override {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
  }
};

// Both arguments are taken by value because the coroutine may run on after its caller has
// returned. If no client can be made, the view is not saved and nobody is told.
asio::awaitable<void> save_view(board_load::RestInfo rest, fetched::SavedView view) {
  auto client = varkel_client::BoardClient::create(rest.api_base, rest.token);
  if (!client) co_return;
  co_await board_fetch::put_board_view(*client, rest.board_id, view);
}

// A board without REST access gives nothing, which its callers take as no view to save.
std::optional<std::pair<board_load::RestInfo, fetched::SavedView>> view_of(const board_load::BoardHost& board) {
  if (!board.rest) return std::nullopt;
  const auto view = board.host->camera_rig.view();
  return std::pair{*board.rest, fetched::SavedView{view.x, view.y, view.zoom}};
}

// Cuts off the fraction, so 1500.9 gives 1500. NaN and negative times give 0, as converting NaN or
// -5 to an unsigned integer is undefined.
std::uint64_t whole_ms(double ms) { return ms > 0 ? static_cast<std::uint64_t>(ms) : 0; }

// What a read-only board still takes: input that moves its view and nothing else.
bool moves_view_only(const varkel_core::input::InputEvent& event) {
  namespace input = varkel_core::input;
  if (std::holds_alternative<input::Wheel>(event)) return true;
  const auto* pointer = std::get_if<input::Pointer>(&event);
  // Keys are refused here, along with anything else that is neither wheel nor pointer.
  if (pointer == nullptr) return false;
  switch (pointer->kind) {
    case input::PointerKind::Down:
    case input::PointerKind::Up: return input::pans_view(pointer->button);
    // Passes if no button outside the panning ones is held. With no button held the result is 0,
    // so plain hovering passes too.
    case input::PointerKind::Move: return (pointer->buttons & ~input::kPanningButtons) == 0;
    case input::PointerKind::Cancel: return false;
  }
  return false;
}

// A NaN on either side counts as a move.
bool same_view(const varkel_core::viewport::Viewport& a, const varkel_core::viewport::Viewport& b) {
  return a.x == b.x && a.y == b.y && a.zoom == b.zoom;
}

}  // namespace

// Built on the first call and kept until the program ends, so a reference to it can be held
// freely.
const varkel_base::clock::Clock& wall_clock() {
  static const SystemClock clock;
  return clock;
}

Boards::Boards(board_state::BoardState& state, const event_routing::RoutingConfig& config,
               const varkel_base::clock::Clock& clock)
    : state_(state), config_(config), clock_(clock) {}

// The members are destroyed only after this body, so each host is still whole while its edits are
// committed.
Boards::~Boards() {
  for (auto& [id, open] : boards_) retire(open.board);
}

// Leaves the board in the map; erasing it is up to the caller and must come afterwards.
void Boards::retire(board_load::BoardHost& board) {
  // Debounced edits become host events, the events held-back commits, and those go onto
  // the outgoing queue, which the realtime task saves as it stops.
  board.host->commit_pending_edits();
  (void)update_apply::commit_local_edits(board, state_, events_.shadow_local_commits);
}

void Boards::add(board_load::BoardHost board) {
  // Copied, because board is moved into the map below while the id is still needed.
  const std::string id = board.board_id;
  // Loading an id that is already open replaces the board. The old one is retired first so that
  // its unsent edits are not lost with it.
  if (auto old = boards_.find(id); old != boards_.end()) {
    retire(old->second.board);
    boards_.erase(old);
  }
  // Following and presenting start afresh with every load.
  follow_ = {};
  // Read before the next line moves the board away.
  owner_id_ = board.owner_id;
  // This inserts every time, since an entry with the same id was erased above.
  auto& placed = boards_.try_emplace(id, OpenBoard{std::move(board), {}, {}, {}, {}}).first->second;
  event_routing::install_event_callback(placed.board, config_, events_);
  state_.mark_loaded(id);
}

board_load::BoardHost* Boards::find(const std::string& board_id) {
  const auto found = boards_.find(board_id);
  return found == boards_.end() ? nullptr : &found->second.board;
}

// active_ may name a board that is not open: set_active takes any id, and take_reloads erases
// boards without touching it. Callers therefore have to test for null.
Boards::OpenBoard* Boards::active_board() {
  if (!active_) return nullptr;
  const auto found = boards_.find(*active_);
  return found == boards_.end() ? nullptr : &found->second;
}

// A null pointer means the board is not open; an empty optional behind a valid pointer means it is
// open without a text session.
std::optional<NativeTextSession>* Boards::native_text_session(const std::string& board_id) {
  const auto found = boards_.find(board_id);
  return found == boards_.end() ? nullptr : &found->second.native_text_session;
}

// With the id that is already active, the saving and the animation changes are skipped, but the
// cursors and a waiting tool change are still cleared.
void Boards::set_active(std::optional<std::string> board_id) {
  if (active_ && active_ != board_id) {
    if (auto* old = find(*active_)) {
      if (auto saved = view_of(*old)) {
        // Not waited for, so that switching boards does not hang on the network.
        asio::co_spawn(*old->runtime, save_view(std::move(saved->first), saved->second), asio::detached);
      }
      // A hidden tab's animations stand still.
      old->host->set_plugin_config("animation", varkel_base::json::Json{{"tabVisible", false}});
    }
  }
  if (board_id && active_ != board_id) {
    if (auto* shown = find(*board_id)) shown->host->set_plugin_config("animation", varkel_base::json::Json{{"tabVisible", true}});
  }
  active_ = std::move(board_id);
  // The cursors belong to the board shown before and would otherwise appear over the next one.
  presence_.cursors.clear();
  presence_.remote_cursors.clear();
  events_.tool_change.reset();
}

// Waits on the calling thread for at most the limit, so another thread has to run the board's
// runtime or the time simply runs out. After that the request goes on by itself, and its result,
// even an error, is dropped with the future.
void Boards::save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit) {
  auto* board = find(board_id);
  if (!board) return;
  auto saved = view_of(*board);
  if (!saved) return;
  auto done = asio::co_spawn(*board->runtime, save_view(std::move(saved->first), saved->second), asio::use_future);
  (void)done.wait_for(limit);
}

void Boards::close_board(const std::string& board_id) {
  // Saving comes first because it needs the host and runtime that go away with the board.
  save_board_view_blocking(board_id);
  if (auto found = boards_.find(board_id); found != boards_.end()) {
    retire(found->second.board);
    boards_.erase(found);
  }
  state_.mark_unloaded(board_id);
  if (active_ == board_id) active_.reset();
  events_.tool_change.reset();
}

void Boards::set_auth(board_state::Auth auth) { state_.set_auth(std::move(auth)); }

void Boards::clear_auth() {
  state_.set_auth(std::nullopt);
  for (auto& [id, open] : boards_) {
    // Edits are committed for every board before the map is cleared below.
    retire(open.board);
    state_.mark_unloaded(id);
  }
  boards_.clear();
  // The boards are gone by now, so this saves no view; it only resets the active id, the cursors
  // and the tool change.
  set_active(std::nullopt);
  titles_.clear();
}

void Boards::set_board_title(const std::string& board_id, std::string title) {
  titles_.insert_or_assign(board_id, std::move(title));
}

// The id is the one used on the wire and is translated to the local entity of the active board's
// world. The result is min x, min y, max x, max y, or nothing if the id is unknown or the entity
// has no bounds.
std::optional<std::array<float, 4>> Boards::world_bounds(std::uint64_t synced_id) {
  auto* open = active_board();
  if (!open) return std::nullopt;
  auto& host = *open->board.host;
  const auto entity = varkel_editor::host::id_translation::local_of_wire(host.world, synced_id);
  if (!entity || !host.bounds_providers) return std::nullopt;
  const auto bounds = host.bounds_providers->world_bounds(host.world, *entity);
  if (!bounds) return std::nullopt;
  return std::array{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
}

std::optional<std::array<float, 4>> Boards::entity_rect(const std::string& board_id, std::uint64_t synced_id) {
  if (active_ != board_id) return std::nullopt;
  const auto bounds = world_bounds(synced_id);
  if (!bounds) return std::nullopt;
  // world_bounds has just succeeded, so there is an active board and the pointer is not null.
  const auto& camera = active_board()->board.host->camera_rig.camera;
  const auto [x0, y0, x1, y1] = *bounds;
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  // All four corners are projected, so the box stays right even if the camera turns or flips the
  // axes. Corners that land between 10, 20 and 110, 70 give left 10, top 20, width 100 and height
  // 50.
  for (const auto corner : {varkel_core::Vec2{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
    const auto screen = camera.world_to_screen(corner);
    left = std::min(left, screen.x);
    top = std::min(top, screen.y);
    right = std::max(right, screen.x);
    bottom = std::max(bottom, screen.y);
  }
  return std::array{left, top, right - left, bottom - top};
}

// Gives centre and size, still in world units: bounds 10, 20, 30, 60 become centre 20, 40 and size
// 20 by 40.
std::optional<std::array<float, 4>> Boards::media_geom(std::uint64_t synced_id) {
  const auto bounds = world_bounds(synced_id);
  if (!bounds) return std::nullopt;
  const auto [x0, y0, x1, y1] = *bounds;
  return std::array{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, std::abs(x1 - x0), std::abs(y1 - y0)};
}

void Boards::apply_input_now(varkel_core::input::InputEvent event) {
  auto* open = active_board();
  if (!open || (open->board.read_only && !moves_view_only(event))) return;
  auto& board = open->board;
  // Both are read before the host sees the input, to tell whether this event moved the camera. A
  // move by the user's own hand ends following, while moves made by the followed user come in
  // through apply_presence and do not pass here.
  const bool following = follow_.target.has_value();
  const auto before = board.host->camera_rig.view();
  last_input_ms_ = clock_.now_ms();
  board.host->input(event);
  // The text session is over once the input leaves the interactive stack empty. The replica is
  // told first, because the reset drops the session and epoch it needs.
  if (open->native_text_session && board.host->preview().interactive_stack.empty()) {
    // The next native edit must open a session of its own.
    if (board.replica) board.replica->close_text_session(open->native_text_session->session, open->native_text_session->epoch);
    open->native_text_session.reset();
  }
  if (following && !same_view(before, board.host->camera_rig.view())) {
    // Only queued here; the next step sends it.
    if (auto stop = follow::stop_following(follow_)) follow_.pending_sends.push_back(std::move(*stop));
  }
  if (first_view::ends_framing(event)) board.first_view.reset();
  // Kept for step, which takes the whole list for the input signal and the cursor. The event is
  // moved last because it is still read above.
  open->recent_inputs.push_back(std::move(event));
}

void Boards::poll_remote_updates() {
  auto* open = active_board();
  if (!open || !open->board.remote_updates_rx) return;
  auto& board = open->board;
  // Everything waiting is gathered first and applied in one call, in the order it arrived.
  std::vector<varkel_client::realtime::RemoteUpdate> updates;
  while (auto update = board.remote_updates_rx->try_pop()) updates.push_back(std::move(*update));
  if (updates.empty()) return;
  // Set only when updates did arrive; step passes it on to drain_queues.
  last_remote_shared_ = whole_ms(clock_.now_ms());
  (void)update_apply::apply_remote_updates(board, state_, std::move(updates), events_.shadow_local_commits);
  board.host->request_render();
}

void Boards::toggle_reaction(std::uint64_t sticker, const std::string& emoji) {
  auto* open = active_board();
  if (open == nullptr) return;
  const auto log = varkel_base::log::logger("varkel::board::actions");
  if (open->board.read_only) {
    log->warn("reaction refused: the board is read-only");
    return;
  }
  if (auto toggled = varkel_plugin_sticker::answers::toggle_reaction(*open->board.host, sticker, emoji,
                                                                     {my_user_id_, my_display_name_});
      !toggled) {
    log->warn("reaction refused: {}", varkel_editor::host::click_answers::message(toggled.error()));
  }
}

void Boards::answer_click_actions(board_load::BoardHost& board) {
  // Both lists are emptied even for a read-only board. Left there, its clicks would be applied
  // later to whichever board is active then, as events_ is shared.
  auto table = std::exchange(events_.table_events, {});
  auto mindmap = std::exchange(events_.mindmap_events, {});
  if (board.read_only) return;
  const auto log = varkel_base::log::logger("varkel::board::actions");
  // Table events are answered before mindmap events, whatever order they were raised in.
  for (auto* queue : {&table, &mindmap}) {
    for (const auto& [kind, payload] : *queue) {
      // A refused answer is logged and the rest still get their turn.
      if (auto applied = board.host->click_answers.answer(*board.host, kind, payload); !applied) {
        log->warn("{}", varkel_editor::host::click_answers::message(applied.error()));
      }
    }
  }
}

void Boards::flush_follow_sends(board_load::BoardHost& board) {
  for (auto& payload : std::exchange(follow_.pending_sends, {})) collaboration::send_preview(board, std::move(payload));
}

// The follow messages are picked out first, and only payloads that apply_message does not claim
// reach the host. apply_message just reads the payload, so it can still be moved afterwards.
void Boards::apply_presence(board_load::BoardHost& board, std::vector<varkel_client::realtime::PresencePair> pairs) {
  presence::take_cursors_and_shared(presence_, pairs, board.session_id, clock_.now_ms());
  const auto who = identity();
  for (auto& [sender, payload] : pairs) {
    if (!follow::apply_message(follow_, who, sender, payload, *board.host)) {
      presence::apply_to_host(*board.host, sender, std::move(payload));
    }
  }
}

// Runs after the world step, so that replies queued while presence was applied leave in the same
// step.
void Boards::send_presence(OpenBoard& open, const std::vector<varkel_core::input::InputEvent>& inputs) {
  auto& board = open.board;
  auto& host = *board.host;
  if (auto cursor = presence::cursor_to_send(inputs, host, board.session_id)) {
    collaboration::send_preview(board, std::move(*cursor));
  }
  flush_follow_sends(board);
  const double now = clock_.now_ms();
  if (auto view = follow::view_to_send(follow_, host.camera_rig.view(), now)) {
    collaboration::send_preview(board, std::move(*view));
  }
  presence::keep_cursors(presence_, host.camera_rig.camera, now);
}

void Boards::send_media_playback(varkel_base::json::Json state) {
  if (auto* open = active_board()) {
    collaboration::send_preview(
        open->board, media_sync::playback_message(std::move(state), clock_.now_ms(), open->board.session_id));
  }
}

void Boards::set_audio_playback(std::uint64_t synced_id, float position, bool playing, float duration) {
  namespace audio = varkel_plugin_audio_element::components;
  auto* open = active_board();
  if (!open) return;
  auto& host = *open->board.host;
  const auto entity = varkel_editor::host::id_translation::local_of_wire(host.world, synced_id);
  if (!entity) return;
  // Without an AudioSource the entity gets no playback state either, so an id of some other
  // element changes nothing.
  const auto* source = host.world.get<audio::AudioSource>(*entity);
  if (!source) return;
  // A card made before its length was known takes the player's.
  if (duration > 0.0f && source->duration <= 0.01f) {
    (void)host.world.patch<audio::AudioSource>(*entity, [duration](audio::AudioSource& s) { s.duration = duration; });
  }
  host.world.put(*entity, audio::AudioPlayback{position, playing});
  host.request_render();
}

void Boards::follow_send(varkel_base::json::Json payload) {
  if (auto* open = active_board()) collaboration::send_preview(open->board, std::move(payload));
}

// This method and the next three work alike: the call changes follow_ and returns a message only
// if there is something to tell, so a refused request sends nothing.
void Boards::follow_user(const std::string& user_id) {
  if (auto sent = follow::follow_start_impl(follow_, my_user_id_, user_id, false)) follow_send(std::move(*sent));
}

void Boards::stop_following() {
  if (auto sent = follow::stop_following(follow_)) follow_send(std::move(*sent));
}

void Boards::toggle_presenting() {
  if (auto sent = follow::toggle_presenting(follow_, identity())) follow_send(std::move(*sent));
}

void Boards::join_presentation() {
  if (auto sent = follow::join_presentation(follow_, my_user_id_)) follow_send(std::move(*sent));
}

// True means the summons was handed on for sending, not that anybody has received it.
bool Boards::summon(const std::optional<std::string>& target) {
  auto* open = active_board();
  if (!open) return false;
  auto& board = open->board;
  if (!board.outgoing) {
    varkel_base::log::logger("varkel::board::follow")->warn("summon skipped: no realtime connection");
    return false;
  }
  collaboration::send_preview(board, follow::summon_payload(target, board.session_id, board.host->camera_rig.view()));
  return true;
}

// Goes to the named board, whether or not it is the active one.
void Boards::broadcast_timer(const std::string& board_id, const collaboration::TimerState& timer) {
  if (auto* board = find(board_id)) collaboration::send_preview(*board, collaboration::timer_payload(timer, board->session_id));
}

void Boards::set_remote_cursors_visible(bool visible) {
  auto* open = active_board();
  if (!open) return;
  // Kept beside the host's own setting because step copies it into each snapshot.
  open->remote_cursors_visible = visible;
  open->board.host->set_remote_cursors_visible(visible);
}

// Runs one frame of the active board. Without a surface the fitting and first framing are skipped,
// but the world step, presence and snapshot still run. Returns false if no board is active or the
// world step did not complete.
bool Boards::step(const std::optional<board_frame::Surface>& surface) {
  auto* open = active_board();
  if (!open) return false;
  auto& board = open->board;
  auto& host = *board.host;
  board_frame::Signals signals;
  if (surface) {
    signals.resized = board_frame::fit_surface(host, open->surface, *surface);
    board.scale_factor = open->surface.scale_factor;
    board.offscreen_index = open->surface.index;
    // Framed here, at the view's real size: at load, the content would fit the size the load
    // gave the host instead.
    if (board.first_view && !first_view::keep_framed(host, *board.first_view)) board.first_view.reset();
  }
  // Answered ahead of the world step, so that the changes the clicks make fall into this frame.
  answer_click_actions(board);
  auto drained = world_step::drain_queues(board, last_remote_shared_, clock_.now_ms());
  // A presenter who left without ending the presentation is followed no longer.
  if (drained.online_users_arrived && follow_.present_active_by &&
      std::ranges::none_of(board.online_users, [&](const auto& user) { return user.user_id == *follow_.present_active_by; })) {
    // Checked only when a fresh user list has come, since an older one may lack a presenter who
    // has just joined.
    follow::end_presentation(follow_);
  }
  // Taken out of the board, so each input counts for one step only.
  const auto inputs = std::exchange(open->recent_inputs, {});
  signals.input = !inputs.empty();
  signals.remote = !drained.remote.empty();
  signals.presence = !drained.presence.empty();
  signals.uploads = uploads::apply_completions(board);

  bool drawn = false;
  // Handed over as a callback, as is presence_slot, so that run_world_step decides when drawing
  // and presence take place. drawn keeps the result for the publishing below.
  const auto redraw = [&] {
    drawn = board_frame::redraw(host, signals, stamp_, clock_.now_ms(), surface ? &*surface : nullptr, open->surface);
  };
  const auto presence_slot = [&](std::vector<varkel_client::realtime::PresencePair> pairs) {
    apply_presence(board, std::move(pairs));
  };
  const bool completed = world_step::run_world_step(board, state_, events_, std::move(drained), redraw, presence_slot);
  // A step that broke off may have drawn already; that frame must not be published.
  if (!completed) drawn = false;
  send_presence(*open, inputs);

  ++board.frame_counter;
  const auto plugins = host.runtime->plugins();
  // A board without plugins counts as ready at once, as all_of is true for an empty list.
  const bool ready = std::all_of(plugins.begin(), plugins.end(), [&](const auto& plugin) { return plugin->is_ready(host.world); });
  if (ready != board.world_ready) {
    varkel_base::log::logger("varkel::board::actor")->info("board world_ready = {} (frame {})", ready, board.frame_counter);
    board.world_ready = ready;
  }
  // redraw may report true only when a surface was given, because surface is dereferenced here
  // without another test.
  if (drawn) surface->target->publish(open->surface.index);

  elements::mark_elements(host.world, board.registry.get());
  auto snapshot = board_snapshot::board_part(board, elements::element_list(host.world, board.registry.get()), table_cells_);
  snapshot.board_id = *active_;
  snapshot.titles = titles_;
  snapshot.loading_fonts = events_.font_loading;
  snapshot.follow_target = follow_.target;
  snapshot.remote_cursors = presence_.remote_cursors;
  snapshot.presenter = follow_.present_active_by;
  snapshot.follower_count = static_cast<std::uint32_t>(follow_.followers.size());
  snapshot.presenting = follow_.presenting;
  // Without the first test an unknown user and an unknown owner, both empty, would compare equal
  // and make the user the owner.
  snapshot.is_owner = !my_user_id_.empty() && my_user_id_ == owner_id_;
  snapshot.remote_cursors_visible = open->remote_cursors_visible;
  auto& uploading = uploads::upload_state();
  if (uploading.active() > 0) snapshot.upload_progress = uploading.pct();
  snapshot.upload_failure = uploading.error(clock_.now_ms());
  // The snapshot is finished before it is put in place and is const from then on, so a reader who
  // still holds the previous one sees it unchanged.
  snapshot_ = std::make_shared<const board_snapshot::BoardSnapshot>(std::move(snapshot));
  return completed;
}

// Closes the boards that asked for a resync and returns all the ids asked for, even those not open
// here, for the caller to load again. active_ stays, so a board added again under the same id is
// active without another set_active.
std::vector<std::string> Boards::take_reloads() {
  auto ids = state_.drain_resync_requests();
  for (const auto& id : ids) {
    if (auto found = boards_.find(id); found != boards_.end()) {
      retire(found->second.board);
      boards_.erase(found);
    }
  }
  return ids;
}

}  // namespace varkel_session::lifecycle

namespace varkel_session::lifecycle {

void Boards::set_tool(std::string_view name, const varkel_base::json::Json& options) {
  if (auto* open = active_board()) open->board.host->set_tool(name, options);
}

void Boards::set_svg(std::string_view name, bool emoji) {
  auto* open = active_board();
  if (!open) return;
  const std::string atlas = emoji ? "/assets/emoji/smiles/emoji.atlas" : "/assets/svg/icons.atlas";
  // The same atlas path goes to the plugin's preload setting first and then to the tool.
  open->board.host->set_plugin_config("svg", varkel_base::json::Json{{"preloadAtlas", atlas}});
  open->board.host->set_tool("svg", varkel_base::json::Json{{"iconName", std::string(name)}, {"atlas", atlas}});
}

void Boards::explode_selected_pdf() {
  auto* open = active_board();
  if (!open) return;
  auto& host = *open->board.host;
  const auto& selection = host.preview().selection;
  if (selection.empty() || !host.component_registry) return;
  // Only the first selected entity is looked at, however many are selected.
  const varkel_core::entity::EntityId first = selection.front();
  std::optional<varkel_base::json::Json> page;
  for (auto& record : host.component_registry->extract_entity_for_sync(host.world, first)) {
    if (varkel_core::tagged_json::record_type(record) == std::optional<std::string_view>("pdf.page")) page = record;
  }
  if (!page) return;
  auto pages = varkel_plugin_pdf::upload::explode_pages(*page);
  if (!pages) {
    const auto* pdf = uploads::upload_kind(open->board, varkel_plugin_pdf::bundle::kName);
    // Too many pages is the only refusal shown to the user, through the upload error; any other
    // ends here quietly.
    if (pages.error() == varkel_plugin_pdf::upload::ExplodeRefusal::TooManyPages && pdf != nullptr) {
      uploads::upload_state().set_error(std::string(pdf->size_message), clock_.now_ms());
    }
    return;
  }
  // The selected element itself becomes page 0, and the tool is then set once for each entry in
  // pages. Both page and pages were taken before this change, so it does not affect them.
  const varkel_core::entity::EntityId only[] = {first};
  (void)varkel_editor::host::selection_state::update_selection(
      host, "pdf", only,
      varkel_base::json::Json{{"pageIndex", 0}, {"svgUrl", varkel_plugin_pdf::upload::page_url((*page)["urlTemplate"].get<std::string>(), 0)}});
  for (const auto& options : *pages) host.set_tool("pdf", options);
}

bool Boards::start_media_upload(std::string_view kind, const std::filesystem::path& path) {
  auto* open = active_board();
  // accepts_uploads has to refuse a null board, because open is dereferenced right after it.
  if (!uploads::accepts_uploads(open ? &open->board : nullptr, kind)) return false;
  return uploads::start_media_upload(open->board, kind, path);
}

bool Boards::accepts_uploads(std::string_view kind) {
  auto* open = active_board();
  return uploads::accepts_uploads(open ? &open->board : nullptr, kind);
}

const varkel_core::upload_handling::UploadKind* Boards::upload_kind(std::string_view kind) {
  auto* open = active_board();
  return open ? uploads::upload_kind(open->board, kind) : nullptr;
}

// Passes the same gate as other uploads, with the fixed kind kFlipCard, before the ids and mode
// are moved into the request.
bool Boards::start_flip_card_image_upload(std::vector<std::uint64_t> ids, std::string mode,
                                          const std::filesystem::path& path) {
  auto* open = active_board();
  if (!uploads::accepts_uploads(open ? &open->board : nullptr, uploads::kFlipCard)) return false;
  return uploads::start_flip_card_image_upload(open->board, {std::move(ids), std::move(mode), path, {}});
}

}  // namespace varkel_session::lifecycle
