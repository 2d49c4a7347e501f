/*
 * Keeps the open boards of a window, passes user actions on to them and takes each board from
 * fetched record to shown frame. step() drives this: it collects a finished build, starts one when
 * the active board's record has come, or else runs a frame that draws into target_. A build runs
 * on its own thread and hands its result back through building_. The device lock is shared with
 * that thread: step(), poll_frame() and take_tick() skip their GPU work when it is taken, while
 * clear_auth() and close_board() wait for it.
 */
#include <varkel_desktop_qt/session_boards.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_desktop_qt/board_tick.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_session/board_api.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/clipboard.hpp>
#include <varkel_session/collaboration.hpp>
#include <varkel_session/controls.hpp>
#include <varkel_session/elements.hpp>
#include <varkel_session/uploads.hpp>

namespace varkel_desktop_qt {

namespace {

// The shared GPU device is the process's one and is used by one thread at a time: a board
// being built initialises its renderers on it while the frames go on without drawing. The lock
// is the process's too: two sets of boards in one process share the device.
std::mutex& device_mutex() {
  // Made on first use, which the language guarantees to happen once even with several threads
  // asking.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

SessionBoards::SessionBoards(std::optional<varkel_client::platform::Paths> paths,
                             const varkel_base::clock::Clock& clock)
    : state_(std::move(paths)), boards_(state_, config_, clock) {}

void SessionBoards::set_auth(const std::string& api_base, const std::string& token) {
  // The user of this very sign-in only: the one kept beside the token, or the one /me named
  // for it in this run. Unknown until then: a board's fetch then asks the service itself.
  std::string user_id;
  // The stored sign-in counts only if its token is the same; one left from another token could
  // name another user.
  if (const auto kept = varkel_client::token_store::load_sign_in(api_base); kept && kept->token == token) {
    user_id = kept->user_id;
  }
  // Asked only when the store gave no id. state_ still has the previous sign-in at this point,
  // because boards_.set_auth comes last.
  if (const auto before = state_.auth(); user_id.empty() && before && before->api_base == api_base && before->token == token) {
    user_id = before->user_id;
  }
  boards_.set_auth({api_base, token, std::move(user_id)});
}

// Completes a sign-in that set_auth may have left without a user id. With no sign-in at all, the
// user is still passed to boards_ and the name kept.
void SessionBoards::set_user(const std::string& user_id, const std::string& display_name) {
  if (auto auth = state_.auth()) {
    auth->user_id = user_id;
    // The id is stored beside its token, where set_auth finds it on the next run. The result is
    // ignored, so the steps below happen either way.
    if (auth->token) (void)varkel_client::token_store::remember_user(auth->api_base, *auth->token, user_id);
    boards_.set_auth(std::move(*auth));
  }
  boards_.set_user(user_id, display_name);
  // Read by start_building when it makes its load options; a build already under way keeps the
  // name it started with.
  display_name_ = display_name;
}

// Forgets everything tied to the signed-in user. The running build is only marked, not destroyed:
// destroying the future of a std::async call would block here until its thread ends.
void SessionBoards::clear_auth() {
  // A board being built for the old sign-in is dropped once built.
  if (building_) building_->closed = true;
  retries_.clear();
  members_.clear();
  display_name_.clear();
  // Taken before the boards go, since they hold GPU objects and the build thread may be using the
  // device. This can wait for the GPU part of a build.
  const std::scoped_lock gpu(device_mutex());
  boards_.clear_auth();
  built_tasks_.clear();
}

void SessionBoards::apply_input_now(varkel_core::input::InputEvent event) {
  // While this guard lives, tasks_ is the current task set, so local tasks started by the call
  // belong to it and are polled in step(). It must stay a named variable: a temporary would end
  // before the call. The other actions below follow the same pattern.
  const auto entered = tasks_.enter();
  boards_.apply_input_now(std::move(event));
}

void SessionBoards::queue_pointer(varkel_core::input::PointerKind kind, std::uint16_t button, std::uint16_t buttons,
                                  float x, float y) {
  const auto entered = tasks_.enter();
  varkel_session::controls::queue_pointer(boards_, kind, button, buttons, x, y);
}

void SessionBoards::queue_key(bool pressed, const std::string& code, const std::string& text) {
  const auto entered = tasks_.enter();
  varkel_session::controls::queue_key(boards_, pressed, code, text);
}

void SessionBoards::toggle_reaction(std::uint64_t sticker, const std::string& emoji) {
  const auto entered = tasks_.enter();
  boards_.toggle_reaction(sticker, emoji);
}

void SessionBoards::broadcast_timer(const std::string& board_id, const varkel_shell::Timer& timer) {
  using Status = varkel_session::collaboration::TimerState::Status;
  // Any status other than running or paused is sent as idle.
  const Status status = timer.status == varkel_shell::TimerStatus::Running  ? Status::Running
                        : timer.status == varkel_shell::TimerStatus::Paused ? Status::Paused
                                                                            : Status::Idle;
  const auto entered = tasks_.enter();
  boards_.broadcast_timer(board_id, {status, timer.duration_sec, timer.remaining_sec, timer.ends_at, timer.rev});
}

void SessionBoards::merge_cells(const std::vector<std::uint64_t>& ids) {
  const auto entered = tasks_.enter();
  varkel_session::board_api::merge_cells(boards_, ids);
}

void SessionBoards::nudge_selection_z(std::int32_t step) {
  const auto entered = tasks_.enter();
  varkel_session::board_api::nudge_selection_z(boards_, step);
}

void SessionBoards::align_selection(const std::string& kind) {
  const auto entered = tasks_.enter();
  varkel_session::board_api::align_selection(boards_, kind);
}

void SessionBoards::group_selection() {
  const auto entered = tasks_.enter();
  varkel_session::board_api::group_selection(boards_);
}

void SessionBoards::ungroup_selection() {
  const auto entered = tasks_.enter();
  varkel_session::board_api::ungroup_selection(boards_);
}

void SessionBoards::delete_selected() {
  const auto entered = tasks_.enter();
  varkel_session::board_api::delete_selected(boards_);
}

void SessionBoards::lock_selected(bool lock) {
  const auto entered = tasks_.enter();
  varkel_session::board_api::lock_selected(boards_, lock);
}

bool SessionBoards::set_selection_link(const std::string& url) {
  const auto entered = tasks_.enter();
  return varkel_session::board_api::set_selection_link(boards_, url);
}

void SessionBoards::update_selection(const std::string& plugin, const std::vector<std::uint64_t>& ids,
                                     const varkel_base::json::Json& edit) {
  const auto entered = tasks_.enter();
  varkel_session::board_api::update_selection(boards_, plugin, ids, edit);
}

bool SessionBoards::undo() {
  const auto entered = tasks_.enter();
  // True only if the history moved; callers learn from false that there was nothing to undo.
  // redo() answers the same way.
  return varkel_session::board_api::undo(boards_) != varkel_session::canonical::HistoryStep::Unchanged;
}

bool SessionBoards::redo() {
  const auto entered = tasks_.enter();
  return varkel_session::board_api::redo(boards_) != varkel_session::canonical::HistoryStep::Unchanged;
}

void SessionBoards::zoom_step(std::int32_t direction) { varkel_session::board_api::zoom_step(boards_, direction); }

void SessionBoards::zoom_reset() { varkel_session::board_api::zoom_reset(boards_); }

void SessionBoards::zoom_fit() { varkel_session::board_api::zoom_fit(boards_); }

void SessionBoards::toggle_remote_cursors() { varkel_session::board_api::toggle_remote_cursors(boards_); }

std::optional<std::string> SessionBoards::copy_selection() {
  const auto entered = tasks_.enter();
  return varkel_session::clipboard::copy_selection(boards_);
}

void SessionBoards::paste_elements(const std::string& text) {
  const auto entered = tasks_.enter();
  varkel_session::clipboard::paste_elements(boards_, text);
}

std::optional<std::string> SessionBoards::selected_text() {
  return varkel_session::controls::editing_selected_text(boards_);
}

std::optional<std::string> SessionBoards::cut_text() {
  const auto entered = tasks_.enter();
  return varkel_session::clipboard::cut_text(boards_);
}

void SessionBoards::paste_text(const std::string& text) {
  const auto entered = tasks_.enter();
  varkel_session::clipboard::paste_text(boards_, text);
}

void SessionBoards::set_plugin_config(const std::string& plugin, const varkel_base::json::Json& config) {
  const auto entered = tasks_.enter();
  varkel_session::board_api::set_plugin_config(boards_, plugin, config);
}

void SessionBoards::set_tool(const std::string& name, const varkel_base::json::Json& options) {
  const auto entered = tasks_.enter();
  boards_.set_tool(name, options);
}

void SessionBoards::set_svg(const std::string& name, bool emoji) {
  const auto entered = tasks_.enter();
  boards_.set_svg(name, emoji);
}

void SessionBoards::explode_selected_pdf() {
  const auto entered = tasks_.enter();
  boards_.explode_selected_pdf();
}

void SessionBoards::set_background(float r, float g, float b) { varkel_session::board_api::set_background(boards_, r, g, b); }

// Only remembered here. take_built() applies it as a board is added, so a board still being built
// gets it too, while boards already open keep their background.
void SessionBoards::set_new_board_background(float r, float g, float b) {
  new_board_background_ = WGPUColor{r, g, b, 1.0};
}

void SessionBoards::set_privacy_mode(bool enabled) { varkel_session::board_api::set_privacy_mode(boards_, enabled); }

void SessionBoards::select_by_id(std::uint64_t synced_id) { varkel_session::board_api::select_by_id(boards_, synced_id); }

void SessionBoards::focus_by_id(std::uint64_t synced_id) { varkel_session::board_api::focus_by_id(boards_, synced_id); }

namespace {

namespace media_sync = varkel_session::media_sync;

// Everything that is not audio is named "video".
std::string_view kind_name(varkel_shell::MediaKind kind) {
  return kind == varkel_shell::MediaKind::Audio ? "audio" : "video";
}

}  // namespace

// Shared media are keyed by the active board: another board's element of the same id is
// another element.
void SessionBoards::remember_media_src(std::uint64_t entity, const std::string& url, const std::string& object_key,
                                       float duration) {
  // With no active board there is no key to store under, so the source is not remembered.
  if (const auto board = boards_.active()) media_sync::remember_media_src(boards_.media(), {*board, entity}, url, object_key, duration);
}

bool SessionBoards::is_media_broadcast(std::uint64_t entity) const {
  const auto board = boards_.active();
  return board && media_sync::is_media_broadcast(boards_.media(), {*board, entity});
}

// Marks or unmarks the element as shared; is_media_broadcast() looks it up by the same pair of
// board and element.
void SessionBoards::set_media_broadcast(std::uint64_t entity, bool shared) {
  const auto board = boards_.active();
  if (!board) return;
  if (shared) {
    boards_.media().broadcast.insert({*board, entity});
  } else {
    boards_.media().broadcast.erase({*board, entity});
  }
}

// A scheduled state carries neither playing nor time: both arguments are ignored when scheduled is
// true.
void SessionBoards::share_media_state(std::uint64_t entity, varkel_shell::MediaKind kind,
                                      const varkel_base::json::Json& card, bool playing, float time, bool scheduled) {
  const auto geom = boards_.media_geom(entity);
  boards_.send_media_playback(scheduled ? media_sync::scheduled_media_inner(entity, kind_name(kind), card, geom)
                                        : media_sync::media_inner(entity, kind_name(kind), card, playing, time, geom));
}

// Unlike share_media_state(), this takes the source from what boards_.media() holds for the
// element, so it needs an active board to form the key.
void SessionBoards::share_media_with_src(std::uint64_t entity, varkel_shell::MediaKind kind, float time,
                                         float duration) {
  const auto board = boards_.active();
  if (!board) return;
  boards_.send_media_playback(media_sync::media_payload_with_src(boards_.media(), {*board, entity}, kind_name(kind),
                                                                 time, duration, boards_.media_geom(entity)));
}

// Meant to be called repeatedly: media_sync::heartbeat is given the current time and may return
// nothing, and then nothing is sent.
void SessionBoards::media_heartbeat(std::uint64_t entity, varkel_shell::MediaKind kind, float time, float duration) {
  const auto board = boards_.active();
  if (!board) return;
  if (auto state = media_sync::heartbeat(boards_.media(), {*board, entity}, kind_name(kind), time, duration,
                                         boards_.clock().now_ms(), boards_.media_geom(entity))) {
    boards_.send_media_playback(std::move(*state));
  }
}

float SessionBoards::media_seek_fraction(const varkel_base::json::Json& payload) const {
  return media_sync::seek_fraction(payload);
}

void SessionBoards::set_audio_playback(std::uint64_t entity, float position, bool playing, float duration) {
  boards_.set_audio_playback(entity, position, playing, duration);
}

// Gives no dialog for an unknown kind or for one that boards_ does not accept. The null test must
// come first, as the row is read below.
std::optional<varkel_shell::UploadDialog> SessionBoards::upload_dialog(const std::string& kind) {
  const auto* row = boards_.upload_kind(kind);
  if (row == nullptr || !boards_.accepts_uploads(kind)) return std::nullopt;
  varkel_shell::UploadDialog dialog{std::string(row->dialog_title), std::nullopt};
  // A kind without a filter name leaves the filter unset instead of giving an empty one.
  if (!row->filter_name.empty()) {
    dialog.filter = varkel_shell::FileFilter{std::string(row->filter_name), {row->extensions.begin(), row->extensions.end()}};
  }
  return dialog;
}

std::optional<varkel_shell::Vec2> SessionBoards::user_cursor(const std::string& user_id) {
  const auto cursor = varkel_session::board_api::cursor_of(boards_, user_id);
  if (!cursor) return std::nullopt;
  return varkel_shell::Vec2{cursor->first, cursor->second};
}

void SessionBoards::center_on(float x, float y) { varkel_session::board_api::center_on(boards_, x, y); }

bool SessionBoards::text_editing() const { return varkel_session::board_api::is_text_editing(boards_); }

bool SessionBoards::single_table_cell_selected() const {
  return varkel_session::board_api::is_single_table_cell_selected(boards_);
}

std::int32_t SessionBoards::zoom_percent() const { return varkel_session::board_api::zoom_percent(boards_); }

std::vector<varkel_client::realtime::OnlineUser> SessionBoards::online_users() const {
  return varkel_session::board_api::online_users(boards_);
}

// The list may come before its board is built, so it is applied to an open board now and also kept
// for take_built(). Applying comes first because the move empties the map.
void SessionBoards::set_members(const std::string& board_id, std::map<std::string, std::string> avatar_by_user) {
  if (auto* board = boards_.find(board_id)) varkel_session::board_api::apply_board_members(*board, avatar_by_user);
  members_[board_id] = std::move(avatar_by_user);
}

// Forgets the board in whatever state it is: being built, waiting for a retry or open. members_
// keeps its list, which a reopened board is given until a newer one comes.
void SessionBoards::close_board(const std::string& board_id) {
  // Only marked, as in clear_auth(); take_built() drops the result when the thread is done.
  if (building_ && building_->board_id == board_id) building_->closed = true;
  retries_.erase(board_id);
  // Its GPU objects go with it.
  const std::scoped_lock gpu(device_mutex());
  boards_.close_board(board_id);
  built_tasks_.erase(board_id);
}

// Counts a board under construction as loaded, so that due_refetches() does not fetch it again and
// take_tick() reports no error for it. A build marked closed does not count. active_built() is the
// stricter question, true only once the board has been added.
bool SessionBoards::is_loaded(const std::string& board_id) const {
  return state_.is_loaded(board_id) || (building_ && building_->board_id == board_id && !building_->closed);
}

bool SessionBoards::active_built() const {
  const auto& active = boards_.active();
  return active && state_.is_loaded(*active);
}

// Starts the build thread for one fetched board. building_ must be empty: replacing a running
// build would block in the old future's destructor. step() checks this before it calls.
void SessionBoards::start_building(const std::string& board_id, varkel_session::fetched::Fetched record,
                                   std::uint32_t width, std::uint32_t height) {
  varkel_base::log::logger("varkel::board::actor")->info("building board {} ({}x{})…", board_id, width, height);
  // A record that came without the board's own lacks its title: the one the tab has stays.
  if (record.record_read) boards_.set_board_title(board_id, record.title);
  // Paths and name are copied on the calling thread, so the build does not read them from the
  // session while it may change.
  varkel_session::board_load::LoadOptions options{state_.paths(), display_name_};
  building_.emplace(Building{
      board_id, std::async(std::launch::async, [this, record = std::move(record), options = std::move(options)]() mutable {
        // Loading runs without the device lock, so other boards keep drawing until the GPU part
        // below.
        auto loaded = varkel_session::board_load::load_board(std::move(record), options);
        // A failed load returns no task set, only the cause, which take_built() logs.
        if (!loaded) return Built{std::unexpected(BuildError{std::move(loaded.error())}), nullptr};
        Built built{std::move(*loaded), std::make_unique<varkel_utils::net::local_tasks::LocalTaskSet>()};
        auto& board = *built.board;
        // What the first frame would do first, done here on the whole board.
        varkel_session::elements::mark_elements(board.host->world, board.registry.get());
        const std::scoped_lock gpu(device_mutex());
        // Without a device the board is still returned, just with no GPU context.
        if (auto device = varkel_gpu::shared_gpu()) {
          auto context = varkel_renderer::gpu::GpuContext::for_board(**device);
          context.resize(board.host->physical_size[0], board.host->physical_size[1]);
          // Tasks started while the renderers are set up belong to the board's own set, not to
          // tasks_. The set travels with the board and is polled in step() once the board is
          // added.
          const auto entered = built.tasks->enter();
          board.host->set_gpu_context(std::move(context));
        }
        return built;
      })});
}

void SessionBoards::take_built() {
  // A zero wait only asks whether the build is done, so the frame thread does not block here.
  if (!building_ || building_->board.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  // building_ is emptied before the result is looked at, so after a failure, too, the next build
  // can start.
  auto done = std::exchange(building_, std::nullopt);
  const auto log = varkel_base::log::logger("varkel::board::actor");
  Built built = [&]() -> Built {
    try {
      // get() rethrows what the build thread threw. It is turned into a failed Built, so that load
      // failures and exceptions share the logging below.
      return done->board.get();
    } catch (const std::exception& failure) {
      return {std::unexpected(BuildError{BuildError::Threw{failure.what()}}), nullptr};
    }
  }();
  if (!built.board) {
    const auto said = std::visit(varkel_base::Overloaded{
                                     [](const varkel_session::board_load::LoadFailure& load) { return varkel_base::message(load); },
                                     [](const BuildError::Threw& threw) { return threw.what; },
                                 },
                                 built.board.error().cause);
    log->error("build board {} failed: {}", done->board_id, said);
    return;
  }
  if (done->closed) {
    // Dropped here, on the thread that owns boards, its realtime task and GPU objects with it.
    const std::scoped_lock gpu(device_mutex());
    // Declared after the lock and so destroyed before it is released: the GPU objects go while the
    // device is still held.
    const Built dropped = std::move(built);
    return;
  }
  log->info("board {} ready", done->board_id);
  built.board->board_id = done->board_id;
  // The member list that came while the board was fetched and built.
  if (const auto kept = members_.find(done->board_id); kept != members_.end())
    varkel_session::board_api::apply_board_members(*built.board, kept->second);
  // Overrides the background the board was loaded with, if one was set for new boards.
  if (new_board_background_) built.board->host->set_background(*new_board_background_);
  // The board is moved away here, so its id, members and background have to be set before.
  boards_.add(std::move(*built.board));
  // A board built again after a reload replaces the task set of its earlier build.
  built_tasks_.insert_or_assign(done->board_id, std::move(built.tasks));
  // From here on active_built() is true for the board if it is the active one.
  state_.mark_loaded(done->board_id);
}

void SessionBoards::step(std::uint32_t width, std::uint32_t height, float scale_factor) {
  // Done before the active board is checked, so a build is collected even with no board active,
  // and a board just finished can have its first frame in this same call.
  take_built();
  // A copy, because the id is still used after boards_.step has run.
  const auto active = boards_.active();
  if (!active) return;
  const auto entered = tasks_.enter();
  if (!boards_.find(*active)) {
    // One build at a time, whichever board it is for. Until it is collected, the fetched record
    // stays in state_ and a later step takes it.
    if (!building_) {
      if (auto record = state_.take_fetched(*active)) start_building(*active, std::move(*record), width, height);
    }
    return;
  }
  // Tried, not waited for: a build holding the device costs this frame its drawing, not its time.
  std::unique_lock gpu(device_mutex(), std::try_to_lock);
  // The target is asked for once. The lock is tested first, so a step without the device does not
  // use up the attempt; if making it fails, target_ stays null and boards run without drawing.
  if (gpu && !std::exchange(gpu_tried_, true)) {
    if (auto made = OffscreenTarget::on_shared_gpu()) target_ = std::move(*made);
  }
  // While another board takes the device the frame is not drawn; once it is free again the
  // board is drawn as after a change, so that nothing it skipped stays unshown.
  if (gpu && std::exchange(draw_skipped_, false)) boards_.set_last_change_ms(boards_.clock().now_ms());
  if (!gpu) draw_skipped_ = true;
  // With a null target boards_.step still runs, so the board goes on without being drawn.
  OffscreenTarget* target = gpu ? target_.get() : nullptr;
  // The counters tell what the step did. A change in draws() means this board was drawn; a change
  // in published() means new pixels can be shown. The two may happen in different steps, as pixels
  // come back later than they are drawn, hence the two board ids.
  const auto before = target ? target->published() : 0;
  const auto drawn_before = target ? target->draws() : 0;
  (void)boards_.step(varkel_session::board_frame::Surface{width, height, scale_factor, target});
  if (target && target->draws() != drawn_before) drawn_board_ = *active;
  if (target && target->published() != before) framed_board_ = drawn_board_;
  // Released before the tasks are polled, so they do not run with the device held. The test is
  // needed because unlocking a lock that is not owned throws.
  if (gpu) gpu.unlock();
  (void)tasks_.poll();
  // Covers every built board, not only the active one, so background boards' tasks go on too.
  for (auto& [id, tasks] : built_tasks_) (void)tasks->poll();
}

// Picks up pixels that have come back since the last step, without drawing. If the device is busy
// they stay queued for a later call.
void SessionBoards::poll_frame() {
  const std::unique_lock gpu(device_mutex(), std::try_to_lock);
  if (gpu && target_ && target_->poll()) framed_board_ = drawn_board_;
}

// Null unless the last published frame is recorded for the active board, so after a switch there
// is no picture until the new board has one.
std::shared_ptr<const BoardFrame> SessionBoards::frame() const {
  if (!target_ || !boards_.active() || framed_board_ != boards_.active()) return nullptr;
  return target_->frame();
}

// Names the active board when its failed fetch is due for another try. With a first failure seen
// at 10000 and a retry_after of 2000, calls before 12000 return nothing and the first one from
// 12000 on returns the board.
std::vector<std::string> SessionBoards::due_refetches() {
  const auto& active = boards_.active();
  if (!active) return {};
  const auto failure = state_.last_failure(*active);
  // A success clears the failure, and the count starts again from the next one.
  if (!failure) retries_.erase(*active);
  if (!failure || is_loaded(*active) || state_.has_fetched(*active)) return {};
  auto& retry = retries_[*active];
  const double now = boards_.clock().now_ms();
  // The count tells a new failure from one already timed; without it each call would push the due
  // time further away.
  if (failure->count != retry.seen) {
    retry.seen = failure->count;
    retry.due_ms = now + static_cast<double>(failure->retry_after.count());
  }
  if (!retry.due_ms || now < *retry.due_ms) return {};
  // Cleared so that each failure leads to one retry: nothing more is returned until the failure
  // count changes.
  retry.due_ms.reset();
  return {*active};
}

varkel_core::preview::CursorStyle SessionBoards::cursor() const {
  const auto snapshot = boards_.snapshot();
  // The snapshot may still be of the board shown before; its cursor is not used for the new one,
  // and the default is returned.
  if (!boards_.active() || !snapshot || snapshot->board_id != *boards_.active()) return {};
  return snapshot->cursor;
}

varkel_shell::BoardTick SessionBoards::take_tick() {
  // The remote updates are applied with the plugins' task set current, as in a frame.
  varkel_shell::BoardTick tick;
  // Boards asked to reload are dropped with their GPU objects: not while another board takes
  // the device, when the tick's board queues wait for the next one.
  if (const std::unique_lock gpu(device_mutex(), std::try_to_lock); gpu) {
    const auto entered = tasks_.enter();
    tick = take_board_tick(boards_);
  }
  // These parts need no GPU device and are filled in even when the board tick above was skipped.
  tick.refetches = due_refetches();
  tick.entities = changed_entities(boards_, entities_seen_);
  // A failure is shown only while the active board is neither open nor being built.
  if (const auto& active = boards_.active(); active && !is_loaded(*active)) {
    if (auto failure = state_.last_failure(*active)) tick.load_error = varkel_session::board_state::message(*failure);
  }
  return tick;
}

// Gathers the signs of recent or ongoing work in one value. Without a snapshot the fields taken
// from it keep their defaults.
varkel_shell::BoardActivity SessionBoards::activity() const {
  varkel_shell::BoardActivity activity;
  activity.last_input_ms = boards_.last_input_ms();
  activity.last_remote_shared_ms = static_cast<double>(boards_.last_remote_shared());
  // The upload count is 64 bits wide; a value too large for 32 bits is capped instead of wrapping
  // to a small one.
  activity.uploads_active = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(varkel_session::uploads::upload_state().active(), UINT32_MAX));
  // What the active board's last frame saw; video comes with its own kind.
  if (const auto snapshot = boards_.snapshot()) {
    activity.text_editing = snapshot->text_editing;
    activity.viewport_animating = snapshot->viewport_animating;
    activity.fonts_loading = !snapshot->loading_fonts.empty();
    activity.continuous_redraw = snapshot->continuous;
  }
  return activity;
}

}  // namespace varkel_desktop_qt
