#pragma once
// The open boards of one client: which one is active, closing and reloading them, saving a
// board's view, the sign-in their loads use, their titles, input applied at once, the
// tick's remote updates and the active board's frame. A board leaves only after its
// held-back edits are committed, so that the realtime task's orderly stop keeps them in the
// pending file.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/input.hpp>
#include <varkel_core/upload_handling.hpp>
#include <varkel_session/board_frame.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/board_snapshot.hpp>
#include <varkel_session/board_state.hpp>
#include <varkel_session/collaboration.hpp>
#include <varkel_session/elements.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/event_routing.hpp>
#include <varkel_session/follow.hpp>
#include <varkel_session/input_state.hpp>
#include <varkel_session/media_sync.hpp>
#include <varkel_session/presence.hpp>

namespace varkel_session::lifecycle {

// The longest a closing board or the exit waits for its view to be saved.
inline constexpr std::chrono::milliseconds kViewSaveBudget{2000};

// Wall-clock milliseconds: the time of every stamp the application compares.
[[nodiscard]] const varkel_base::clock::Clock& wall_clock();

using canonical::NativeTextSession;

class Boards {
 public:
  // The state, the config and the clock must outlive the boards.
  Boards(board_state::BoardState& state, const event_routing::RoutingConfig& config,
         const varkel_base::clock::Clock& clock = wall_clock());
  ~Boards();
  Boards(const Boards&) = delete;
  Boards& operator=(const Boards&) = delete;

  // A freshly loaded board, replacing one of the same id (whose edits are committed first);
  // its events are routed from now on.
  void add(board_load::BoardHost board);
  [[nodiscard]] board_load::BoardHost* find(const std::string& board_id);

  // The old board's view is saved in the background when the id changes.
  void set_active(std::optional<std::string> board_id);
  [[nodiscard]] const std::optional<std::string>& active() const { return active_; }

  void close_board(const std::string& board_id);
  // Returns once the view is saved or the limit is spent.
  void save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit = kViewSaveBudget);

  void set_auth(board_state::Auth auth);
  // Sign-out: every board goes (edits committed, views not saved), the titles too.
  void clear_auth();

  void set_board_title(const std::string& board_id, std::string title);
  [[nodiscard]] const std::map<std::string, std::string>& titles() const { return titles_; }

  // The element's screen rectangle (x, y, width, height) on the active board; none for
  // another board or an unknown element.
  [[nodiscard]] std::optional<std::array<float, 4>> entity_rect(const std::string& board_id,
                                                                std::uint64_t synced_id);
  // The element's centre and size in world units on the active board.
  [[nodiscard]] std::optional<std::array<float, 4>> media_geom(std::uint64_t synced_id);

  // The active board takes the input now; a read-only board takes only what moves its
  // view (the wheel, drags of the secondary button, moves without a button). Input that
  // ends the text editing closes the native text session; input that moves the camera
  // stops following.
  void apply_input_now(varkel_core::input::InputEvent event);
  // The active board's waiting remote updates, applied now.
  void poll_remote_updates();
  // One frame of the active board: its surface, its queues, the world step with the
  // redraw, its elements and its snapshot. False when the world step ended early or there
  // is no active board. Without a surface nothing is drawn or resized; the first surface
  // frames the content of a board loaded without a usable saved view.
  bool step(const std::optional<board_frame::Surface>& surface = std::nullopt);
  // Drops every board that asked for a reload; their ids, for the caller to fetch again.
  [[nodiscard]] std::vector<std::string> take_reloads();

  [[nodiscard]] event_routing::BoardEvents& events() { return events_; }
  [[nodiscard]] const varkel_base::clock::Clock& clock() const { return clock_; }
  // Milliseconds of the last shared remote change.
  [[nodiscard]] std::uint64_t last_remote_shared() const { return last_remote_shared_.load(); }
  // The change stamp: the application sets it for its own activity, which keeps the board
  // drawn; a frame with changes sets it too.
  void set_last_change_ms(double ms) { board_frame::stamp_change(stamp_, ms); }
  [[nodiscard]] double last_change_ms() const { return stamp_.last_change_ms; }
  // Milliseconds of the last input of the board surface, with or without a board.
  [[nodiscard]] double last_input_ms() const { return last_input_ms_; }
  void stamp_input() { last_input_ms_ = clock_.now_ms(); }
  // The modifiers and the click count the board surface's input carries.
  [[nodiscard]] input_state::InputState& input() { return input_; }
  // The module's state of this client: the resync requests of its boards among it.
  [[nodiscard]] board_state::BoardState& state() { return state_; }
  // The newest frame's snapshot; none before the first frame.
  [[nodiscard]] std::shared_ptr<const board_snapshot::BoardSnapshot> snapshot() const { return snapshot_; }

  [[nodiscard]] follow::FollowState& follow() { return follow_; }
  // Other users' cursors and the shared states they sent; emptied when the active board
  // changes.
  [[nodiscard]] presence::PresenceState& presence() { return presence_; }
  // Which media are shared and where their files are; kept across boards.
  [[nodiscard]] media_sync::MediaSync& media() { return media_; }
  [[nodiscard]] const media_sync::MediaSync& media() const { return media_; }
  // A playback state to everybody on the active board, stamped with the time it is sent.
  void send_media_playback(varkel_base::json::Json state);
  // The audio player's state on its card of the active board, and its length when the card
  // had none; nothing for an element that is no audio card there.
  void set_audio_playback(std::uint64_t synced_id, float position, bool playing, float duration);

  // The signed-in user, whom other users' messages name; empty when signed out, when nobody
  // can follow or present. The display name goes with the user's reactions.
  void set_user(std::string user_id, std::string display_name = {}) {
    my_user_id_ = std::move(user_id);
    my_display_name_ = std::move(display_name);
  }
  [[nodiscard]] const std::string& my_user_id() const { return my_user_id_; }
  // The follow commands: their messages go to the active board at once.
  void follow_user(const std::string& user_id);
  void stop_following();
  void toggle_presenting();
  void join_presentation();
  // Sends to the active board; lost without one or without its realtime session.
  void follow_send(varkel_base::json::Json payload);
  // Everybody (no target) or one user brought to this user's view on the active board; false
  // when nothing could be sent.
  bool summon(const std::optional<std::string>& target);
  // The board's own countdown goes to that board, whichever is active.
  void broadcast_timer(const std::string& board_id, const collaboration::TimerState& timer);
  [[nodiscard]] follow::FollowSnapshot follow_snapshot() const { return follow::follow_snapshot(snapshot_.get()); }
  [[nodiscard]] bool remote_cursors_visible() const { return follow::remote_cursors_visible(snapshot_.get()); }
  // The application's switch for other users' cursors on the active board.
  void set_remote_cursors_visible(bool visible);
  [[nodiscard]] bool font_is_loading(std::string_view font) const {
    return collaboration::font_is_loading(snapshot_.get(), font);
  }
  [[nodiscard]] bool viewport_animating() const { return collaboration::viewport_animating(snapshot_.get()); }
  // The board's open native text session; set by the editor that opens one.
  [[nodiscard]] std::optional<NativeTextSession>* native_text_session(const std::string& board_id);
  // The active board's tool, given its options (a kind not built into the board is logged by
  // the host); nothing without an active board.
  void set_tool(std::string_view name, const varkel_base::json::Json& options);
  // The icon tool with the icon of that name, from the emoji set or the icon set, whose atlas
  // the icon plugin starts loading.
  void set_svg(std::string_view name, bool emoji);
  // The selected PDF element becomes its first page and the PDF tool places the others in
  // rows of ten beside it. Nothing for one page; beyond 200 pages nothing either, and the
  // upload banner says the document is too large.
  void explode_selected_pdf();
  // An upload of the file as the kind's element onto the active board; false (and a log line,
  // or the size banner) when none was started.
  bool start_media_upload(std::string_view kind, const std::filesystem::path& path);
  // The emoji taken away from the signed-in user's reactions on the active board's note, or
  // added, as one commit. Refused (logged) when signed out or on a read-only board.
  void toggle_reaction(std::uint64_t sticker, const std::string& emoji);
  // Whether the active board takes uploads (the dialog is shown only then); logs why not.
  [[nodiscard]] bool accepts_uploads(std::string_view kind);
  // How the active board's kinds choose and send files of `kind`; none without a board or a
  // kind of it that uploads them.
  [[nodiscard]] const varkel_core::upload_handling::UploadKind* upload_kind(std::string_view kind);
  // A picture for the flip cards of `ids`, in the image mode ("cover" or "split") the card had.
  bool start_flip_card_image_upload(std::vector<std::uint64_t> ids, std::string mode,
                                    const std::filesystem::path& path);
  // How the table element answers which entities are cells of a table.
  void set_table_cells(elements::TableCellLookup lookup) { table_cells_ = std::move(lookup); }

 private:
  struct OpenBoard {
    board_load::BoardHost board;
    board_frame::SurfaceState surface;
    std::vector<varkel_core::input::InputEvent> recent_inputs;
    std::optional<NativeTextSession> native_text_session;
    // None until the application switches other users' cursors.
    std::optional<bool> remote_cursors_visible;
  };

  [[nodiscard]] OpenBoard* active_board();
  void retire(board_load::BoardHost& board);
  [[nodiscard]] std::optional<std::array<float, 4>> world_bounds(std::uint64_t synced_id);
  void flush_follow_sends(board_load::BoardHost& board);
  // The table and mind-map click actions routed since the last frame, answered on the board.
  void answer_click_actions(board_load::BoardHost& board);
  void apply_presence(board_load::BoardHost& board, std::vector<varkel_client::realtime::PresencePair> pairs);
  void send_presence(OpenBoard& open, const std::vector<varkel_core::input::InputEvent>& inputs);
  [[nodiscard]] follow::Identity identity() const { return {my_user_id_, owner_id_}; }

  board_state::BoardState& state_;
  const event_routing::RoutingConfig& config_;
  const varkel_base::clock::Clock& clock_;
  event_routing::BoardEvents events_;
  std::map<std::string, OpenBoard> boards_;
  std::optional<std::string> active_;
  std::map<std::string, std::string> titles_;
  std::atomic<std::uint64_t> last_remote_shared_{0};
  board_frame::ChangeStamp stamp_;
  double last_input_ms_ = 0.0;
  input_state::InputState input_;
  follow::FollowState follow_;
  presence::PresenceState presence_;
  media_sync::MediaSync media_;
  std::string my_user_id_;
  std::string my_display_name_;
  // The owner of the board loaded last.
  std::string owner_id_;
  elements::TableCellLookup table_cells_;
  std::shared_ptr<const board_snapshot::BoardSnapshot> snapshot_;
};

}  // namespace varkel_session::lifecycle
