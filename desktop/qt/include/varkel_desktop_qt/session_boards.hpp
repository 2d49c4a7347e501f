#pragma once
// The shell's board session over the board session library: the open boards, the sign-in their
// fetches use, the signed-in user and the member avatars kept for boards built later.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <varkel_base/clock.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/offscreen_target.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/event_routing.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_desktop_qt {

class SessionBoards final : public varkel_shell::BoardSession, public SurfaceBoard {
 public:
  // The clock is the shell's: the change stamps it sets and the window the boards draw in read
  // the same time.
  SessionBoards(std::optional<varkel_client::platform::Paths> paths, const varkel_base::clock::Clock& clock);

  void set_last_change_ms(double ms) override { boards_.set_last_change_ms(ms); }
  [[nodiscard]] std::optional<std::string> active_board() const override { return boards_.active(); }
  void set_active(std::optional<std::string> board_id) override { boards_.set_active(std::move(board_id)); }
  void close_board(const std::string& board_id) override { boards_.close_board(board_id); }
  [[nodiscard]] bool is_loaded(const std::string& board_id) const override { return state_.is_loaded(board_id); }
  void set_auth(const std::string& api_base, const std::string& token) override;
  void set_user(const std::string& user_id, const std::string& display_name) override;
  void set_members(const std::string& board_id, std::map<std::string, std::string> avatar_by_user) override {
    members_[board_id] = std::move(avatar_by_user);
  }
  void save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit) override {
    boards_.save_board_view_blocking(board_id, limit);
  }
  [[nodiscard]] varkel_shell::BoardActivity activity() const override;
  [[nodiscard]] varkel_shell::BoardTick take_tick() override;

  void apply_input_now(varkel_core::input::InputEvent event) override;
  // Builds the active board once its fetched record is there, then steps it on the shared
  // GPU device (made on the first frame; without one the board is stepped undrawn) and runs
  // the tasks its plugins started.
  void step(std::uint32_t width, std::uint32_t height, float scale_factor) override;
  [[nodiscard]] std::shared_ptr<const BoardFrame> frame() const override {
    return target_ ? target_->frame() : nullptr;
  }

  [[nodiscard]] varkel_core::preview::CursorStyle cursor() const override;

  // The handle fetch tasks share with the boards.
  [[nodiscard]] varkel_session::board_state::BoardState& state() { return state_; }
  [[nodiscard]] const std::string& display_name() const { return display_name_; }

 private:
  varkel_session::board_state::BoardState state_;
  varkel_session::event_routing::RoutingConfig config_;
  varkel_session::lifecycle::Boards boards_;
  std::map<std::string, std::map<std::string, std::string>> members_;
  std::string display_name_;
  // The plugins' tasks (fonts, images) run on the user-interface thread between frames.
  varkel_utils::net::local_tasks::LocalTaskSet tasks_;
  bool gpu_tried_ = false;
  std::unique_ptr<OffscreenTarget> target_;
};

}  // namespace varkel_desktop_qt
