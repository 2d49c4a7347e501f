#pragma once
// The shell's board session over the board session library: the open boards, the sign-in their
// fetches use, the signed-in user and the member avatars kept for boards built later. A board
// is built away from the user-interface thread, which keeps drawing and answering meanwhile.
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_desktop_qt/board_tick.hpp>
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
  void close_board(const std::string& board_id) override;
  // A board being built counts: it is not fetched again meanwhile.
  [[nodiscard]] bool is_loaded(const std::string& board_id) const override;
  // Whether the active board has been built; false without one.
  [[nodiscard]] bool active_built() const;
  void set_auth(const std::string& api_base, const std::string& token) override;
  void set_user(const std::string& user_id, const std::string& display_name) override;
  void clear_auth() override;
  void set_board_title(const std::string& board_id, const std::string& title) override {
    boards_.set_board_title(board_id, title);
  }
  // Kept for the board's later builds, and applied at once to the board when it is built.
  void set_members(const std::string& board_id, std::map<std::string, std::string> avatar_by_user) override;
  void save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit) override {
    boards_.save_board_view_blocking(board_id, limit);
  }
  [[nodiscard]] varkel_shell::BoardActivity activity() const override;
  [[nodiscard]] varkel_shell::BoardTick take_tick() override;
  [[nodiscard]] std::optional<std::array<float, 4>> entity_rect(const std::string& board_id,
                                                                std::uint64_t synced_id) override {
    return boards_.entity_rect(board_id, synced_id);
  }
  void follow_user(const std::string& user_id) override { boards_.follow_user(user_id); }
  void stop_following() override { boards_.stop_following(); }
  void toggle_presenting() override { boards_.toggle_presenting(); }
  void join_presentation() override { boards_.join_presentation(); }
  bool summon(const std::optional<std::string>& target) override { return boards_.summon(target); }

  void apply_input_now(varkel_core::input::InputEvent event) override;
  void queue_pointer(varkel_core::input::PointerKind kind, std::uint16_t button, std::uint16_t buttons, float x,
                     float y) override;
  void queue_key(bool pressed, const std::string& code, const std::string& text) override;
  void set_modifiers(varkel_core::input::Modifiers modifiers) override { boards_.input().modifiers = modifiers; }
  bool undo() override;
  bool redo() override;
  void zoom_step(std::int32_t direction) override;
  void zoom_reset() override;
  void zoom_fit() override;
  void toggle_remote_cursors() override;
  [[nodiscard]] std::optional<std::string> copy_selection() override;
  void paste_elements(const std::string& text) override;
  [[nodiscard]] std::optional<std::string> selected_text() override;
  [[nodiscard]] std::optional<std::string> cut_text() override;
  void paste_text(const std::string& text) override;
  void set_plugin_config(const std::string& plugin, const varkel_base::json::Json& config) override;
  void set_background(float r, float g, float b) override;
  void set_new_board_background(float r, float g, float b) override;
  void set_privacy_mode(bool enabled) override;
  void select_by_id(std::uint64_t synced_id) override;
  void focus_by_id(std::uint64_t synced_id) override;
  void toggle_reaction(std::uint64_t sticker, const std::string& emoji) override;
  void broadcast_timer(const std::string& board_id, const varkel_shell::Timer& timer) override;
  void merge_cells(const std::vector<std::uint64_t>& ids) override;
  void nudge_selection_z(std::int32_t step) override;
  void align_selection(const std::string& kind) override;
  void group_selection() override;
  void ungroup_selection() override;
  void delete_selected() override;
  void lock_selected(bool lock) override;
  [[nodiscard]] bool set_selection_link(const std::string& url) override;
  void update_selection(const std::string& plugin, const std::vector<std::uint64_t>& ids,
                        const varkel_base::json::Json& edit) override;
  void remember_media_src(std::uint64_t entity, const std::string& url, const std::string& object_key,
                          float duration) override;
  [[nodiscard]] bool is_media_broadcast(std::uint64_t entity) const override;
  void set_media_broadcast(std::uint64_t entity, bool shared) override;
  void share_media_state(std::uint64_t entity, varkel_shell::MediaKind kind, const varkel_base::json::Json& card,
                         bool playing, float time, bool scheduled) override;
  void share_media_with_src(std::uint64_t entity, varkel_shell::MediaKind kind, float time, float duration) override;
  void media_heartbeat(std::uint64_t entity, varkel_shell::MediaKind kind, float time, float duration) override;
  [[nodiscard]] float media_seek_fraction(const varkel_base::json::Json& payload) const override;
  void set_audio_playback(std::uint64_t entity, float position, bool playing, float duration) override;
  // A tool's options may start a fetch (the icon tool's atlas, a PDF's pages): on the boards'
  // task set, like every call into a board.
  void set_tool(const std::string& name, const varkel_base::json::Json& options) override;
  void set_svg(const std::string& name, bool emoji) override;
  void explode_selected_pdf() override;
  [[nodiscard]] std::optional<varkel_shell::UploadDialog> upload_dialog(const std::string& kind) override;
  void start_media_upload(const std::string& kind, const std::filesystem::path& path) override {
    (void)boards_.start_media_upload(kind, path);
  }
  void start_flip_card_image_upload(std::vector<std::uint64_t> ids, const std::string& mode,
                                    const std::filesystem::path& path) override {
    (void)boards_.start_flip_card_image_upload(std::move(ids), mode, path);
  }
  [[nodiscard]] std::optional<varkel_shell::Vec2> user_cursor(const std::string& user_id) override;
  void center_on(float x, float y) override;
  [[nodiscard]] bool text_editing() const override;
  [[nodiscard]] bool single_table_cell_selected() const override;
  // What the top bar shows of the active board's last frame.
  [[nodiscard]] std::int32_t zoom_percent() const override;
  [[nodiscard]] std::vector<varkel_client::realtime::OnlineUser> online_users() const;
  [[nodiscard]] bool remote_cursors_visible() const { return boards_.remote_cursors_visible(); }
  // Starts building the active board once its fetched record is there and takes the board
  // once built; then steps it on the shared GPU device (made with the first board; without one
  // the board is stepped undrawn) and runs the tasks its plugins started.
  void step(std::uint32_t width, std::uint32_t height, float scale_factor) override;
  // The active board's newest frame; none before its first, never another board's.
  [[nodiscard]] std::shared_ptr<const BoardFrame> frame() const override;
  [[nodiscard]] bool frame_awaited() const override { return target_ && target_->awaiting(); }
  // Publishes the awaited frame once its pixels are back, when the device is free.
  void poll_frame() override;

  [[nodiscard]] varkel_core::preview::CursorStyle cursor() const override;

  // The open boards themselves, for what the shell's interface does not carry.
  [[nodiscard]] varkel_session::lifecycle::Boards& boards() { return boards_; }
  // The handle fetch tasks share with the boards.
  [[nodiscard]] varkel_session::board_state::BoardState& state() { return state_; }
  [[nodiscard]] const std::string& display_name() const { return display_name_; }

 private:
  varkel_session::board_state::BoardState state_;
  EntitiesSeen entities_seen_;
  varkel_session::event_routing::RoutingConfig config_;
  varkel_session::lifecycle::Boards boards_;
  std::map<std::string, std::map<std::string, std::string>> members_;
  // Given to each board as it is built; none leaves a board its record's colour.
  std::optional<WGPUColor> new_board_background_;
  std::string display_name_;
  // The plugins' tasks (fonts, images) run on the user-interface thread between frames; so do
  // those started while a board was built, on a set of that board's.
  varkel_utils::net::local_tasks::LocalTaskSet tasks_;
  std::map<std::string, std::unique_ptr<varkel_utils::net::local_tasks::LocalTaskSet>> built_tasks_;
  bool draw_skipped_ = false;
  bool gpu_tried_ = false;
  std::unique_ptr<OffscreenTarget> target_;
  // The board the target's newest frame shows.
  std::optional<std::string> framed_board_;
  std::optional<std::string> drawn_board_;  // the board of the last frame drawn

  // A board built with its GPU context, and the task set its plugins started tasks on then;
  // the set is driven on this thread from then on.
  // Why a board was not built: its load refused it, or a step of building it threw.
  struct BuildError {
    struct Threw {
      std::string what;  // the exception's own words
    };
    std::variant<varkel_session::board_load::LoadFailure, Threw> cause;
  };
  struct Built {
    std::expected<varkel_session::board_load::BoardHost, BuildError> board;
    std::unique_ptr<varkel_utils::net::local_tasks::LocalTaskSet> tasks;
  };
  // One board at a time is built; a board closed meanwhile is dropped once built.
  struct Building {
    std::string board_id;
    std::future<Built> board;
    bool closed = false;
  };
  std::optional<Building> building_;
  // The active board's failed fetch: the failures seen and when the next fetch is due.
  struct Retry {
    std::uint32_t seen = 0;
    std::optional<double> due_ms;
  };
  std::map<std::string, Retry> retries_;
  [[nodiscard]] std::vector<std::string> due_refetches();
  void start_building(const std::string& board_id, varkel_session::fetched::Fetched record, std::uint32_t width,
                      std::uint32_t height);
  void take_built();
};

}  // namespace varkel_desktop_qt
