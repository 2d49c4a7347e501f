#include <varkel_desktop_qt/session_boards.hpp>

#include <varkel_base/log.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_desktop_qt/board_tick.hpp>
#include <varkel_session/board_load.hpp>

namespace varkel_desktop_qt {

SessionBoards::SessionBoards(std::optional<varkel_client::platform::Paths> paths,
                             const varkel_base::clock::Clock& clock)
    : state_(std::move(paths)), boards_(state_, config_, clock) {}

void SessionBoards::set_auth(const std::string& api_base, const std::string& token) {
  // The user of this very sign-in only: the one kept beside the token, or the one /me named
  // for it in this run. Unknown until then: a board's fetch then asks the service itself.
  std::string user_id;
  if (const auto kept = varkel_client::token_store::load_sign_in(api_base); kept && kept->token == token) {
    user_id = kept->user_id;
  }
  if (const auto before = state_.auth(); user_id.empty() && before && before->api_base == api_base && before->token == token) {
    user_id = before->user_id;
  }
  boards_.set_auth({api_base, token, std::move(user_id)});
}

void SessionBoards::set_user(const std::string& user_id, const std::string& display_name) {
  if (auto auth = state_.auth()) {
    auth->user_id = user_id;
    if (auth->token) (void)varkel_client::token_store::remember_user(auth->api_base, *auth->token, user_id);
    boards_.set_auth(std::move(*auth));
  }
  display_name_ = display_name;
}

void SessionBoards::apply_input_now(varkel_core::input::InputEvent event) {
  const auto entered = tasks_.enter();
  boards_.apply_input_now(std::move(event));
}

void SessionBoards::step(std::uint32_t width, std::uint32_t height, float scale_factor) {
  const auto active = boards_.active();
  if (!active) return;
  const auto entered = tasks_.enter();
  if (!boards_.find(*active)) {
    auto record = state_.take_fetched(*active);
    if (!record) return;
    const auto log = varkel_base::log::logger("varkel::board::actor");
    log->info("building board {} ({}x{})…", *active, width, height);
    boards_.set_board_title(*active, record->title);
    auto board = varkel_session::board_load::load_board(std::move(*record), {state_.paths(), display_name_});
    if (!board) {
      log->error("build board {} failed: {}", *active, board.error().text);
      return;
    }
    log->info("board {} ready", *active);
    board->board_id = *active;
    boards_.add(std::move(*board));
    state_.mark_loaded(*active);
  }
  if (!std::exchange(gpu_tried_, true)) {
    if (auto made = OffscreenTarget::on_shared_gpu()) target_ = std::move(*made);
  }
  (void)boards_.step(varkel_session::board_frame::Surface{width, height, scale_factor, target_.get()});
  (void)tasks_.poll();
}

varkel_core::preview::CursorStyle SessionBoards::cursor() const {
  const auto snapshot = boards_.snapshot();
  if (!boards_.active() || !snapshot || snapshot->board_id != *boards_.active()) return {};
  return snapshot->cursor;
}

varkel_shell::BoardTick SessionBoards::take_tick() {
  // The remote updates are applied with the plugins' task set current, as in a frame.
  const auto entered = tasks_.enter();
  return take_board_tick(boards_);
}

varkel_shell::BoardActivity SessionBoards::activity() const {
  varkel_shell::BoardActivity activity;
  activity.last_input_ms = boards_.last_input_ms();
  activity.last_remote_shared_ms = static_cast<double>(boards_.last_remote_shared());
  // What the active board's last frame saw; video and uploads come with their own kinds.
  if (const auto snapshot = boards_.snapshot()) {
    activity.text_editing = snapshot->text_editing;
    activity.viewport_animating = snapshot->viewport_animating;
    activity.fonts_loading = !snapshot->loading_fonts.empty();
    activity.continuous_redraw = snapshot->continuous;
  }
  return activity;
}

}  // namespace varkel_desktop_qt
