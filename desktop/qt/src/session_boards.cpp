#include <varkel_desktop_qt/session_boards.hpp>

namespace varkel_desktop_qt {

SessionBoards::SessionBoards(std::optional<varkel_client::platform::Paths> paths,
                             const varkel_base::clock::Clock& clock)
    : state_(std::move(paths)), boards_(state_, config_, clock) {}

void SessionBoards::set_auth(const std::string& api_base, const std::string& token) {
  // The user stays the one /me named until the next answer says otherwise.
  const auto before = state_.auth();
  boards_.set_auth({api_base, token, before ? before->user_id : std::string()});
}

void SessionBoards::set_user(const std::string& user_id, const std::string& display_name) {
  if (auto auth = state_.auth()) {
    auth->user_id = user_id;
    boards_.set_auth(std::move(*auth));
  }
  display_name_ = display_name;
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
